// The autostart value on Windows: a string value under the Run key of HKEY_LOCAL_MACHINE,
// or of HKEY_CURRENT_USER where the machine-wide key may not be written. The value is the
// executable's path in quotes: unquoted, a path with blanks such as
// C:\Program Files\Orvane Scheduler\ovsched.exe would start C:\Program.exe if that existed.
#include "platform/Autostart.h"

#include <windows.h>

namespace platform {
namespace {

constexpr char kRunKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";

bool WriteRunValue(HKEY root, const std::string& name, const std::string& exePath) {
  const std::string value = "\"" + exePath + "\"";
  HKEY key;
  // The machine-wide key is never created; the per-user one may be missing in a new profile.
  LONG opened = root == HKEY_LOCAL_MACHINE ? RegOpenKeyExA(root, kRunKey, 0, KEY_SET_VALUE, &key)
                                           : RegCreateKeyExA(root, kRunKey, 0, nullptr, 0,
                                                             KEY_SET_VALUE, nullptr, &key, nullptr);
  if (opened != ERROR_SUCCESS) return false;
  const LONG written =
      RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                     static_cast<DWORD>(value.size() + 1));
  RegCloseKey(key);
  return written == ERROR_SUCCESS;
}

// The executable path the value names: the text between its quotes, or the value as it is
// when it holds none (as an older scheduler wrote it).
bool ReadRunValue(HKEY root, const std::string& name, std::string& exePath) {
  char data[4096];
  DWORD size = sizeof data;
  if (RegGetValueA(root, kRunKey, name.c_str(), RRF_RT_REG_SZ, nullptr, data, &size) !=
      ERROR_SUCCESS)
    return false;
  exePath = data;
  if (exePath.size() >= 2 && exePath.front() == '"' && exePath.back() == '"')
    exePath = exePath.substr(1, exePath.size() - 2);
  return true;
}

// Whether the value names exePath, quoted or not.
bool RunValueHolds(HKEY root, const std::string& name, const std::string& exePath) {
  std::string data;
  return ReadRunValue(root, name, data) && data == exePath;
}

void DeleteRunValue(HKEY root, const std::string& name) {
  HKEY key;
  if (RegOpenKeyExA(root, kRunKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
  RegDeleteValueA(key, name.c_str());
  RegCloseKey(key);
}

}  // namespace

bool ReadAutostartValue(const std::string& name, std::string& exePath, std::string& location) {
  if (ReadRunValue(HKEY_LOCAL_MACHINE, name, exePath)) {
    location = std::string("HKEY_LOCAL_MACHINE\\") + kRunKey;
    return true;
  }
  if (ReadRunValue(HKEY_CURRENT_USER, name, exePath)) {
    location = std::string("HKEY_CURRENT_USER\\") + kRunKey;
    return true;
  }
  return false;
}

bool WriteAutostartValue(const std::string& name, const std::string& exePath) {
  // A value that names the same path unquoted is rewritten quoted where the key may be
  // written; where it may not, it still registers this executable.
  if (WriteRunValue(HKEY_LOCAL_MACHINE, name, exePath) ||
      RunValueHolds(HKEY_LOCAL_MACHINE, name, exePath)) {
    // A per-user value left from a start that could not register machine-wide would start
    // a second scheduler, perhaps an old copy, at log-on.
    DeleteRunValue(HKEY_CURRENT_USER, name);
    return true;
  }
  return WriteRunValue(HKEY_CURRENT_USER, name, exePath);
}

void DeleteAutostartValue(const std::string& name) {
  DeleteRunValue(HKEY_LOCAL_MACHINE, name);
  DeleteRunValue(HKEY_CURRENT_USER, name);
}

}  // namespace platform
