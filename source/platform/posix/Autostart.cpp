// The autostart value on Linux: the desktop entry orvane-scheduler.desktop in
// ${XDG_CONFIG_HOME:-$HOME/.config}/autostart, which desktops start at log-on.
#include "platform/Autostart.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/Files.h"

namespace platform {
namespace {

std::string ConfigHome() {
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') return xdg;
  const char* home = std::getenv("HOME");
  if (!home || !*home) {
    const passwd* user = getpwuid(getuid());
    home = user ? user->pw_dir : "";
  }
  return std::string(home) + "/.config";
}

std::string AutostartFolder() {
  return ConfigHome() + "/autostart";
}
std::string EntryPath() {
  return AutostartFolder() + "/orvane-scheduler.desktop";
}

// The Exec value for one program path: quoted as a desktop entry's argument, then with
// the escapes that every string value of a desktop entry takes.
std::string ExecValue(const std::string& path) {
  std::string quoted = "\"";
  for (char c : path) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  std::string value;
  for (char c : quoted) {
    switch (c) {
      case '\\':
        value += "\\\\";
        break;
      case '\n':
        value += "\\n";
        break;
      case '\t':
        value += "\\t";
        break;
      case '\r':
        value += "\\r";
        break;
      default:
        value += c;
    }
  }
  return value;
}

}  // namespace

bool WriteAutostartValue(const std::string& name, const std::string& exePath) {
  mkdir(ConfigHome().c_str(), 0700);
  mkdir(AutostartFolder().c_str(), 0755);
  const std::string entry =
      "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + ExecValue(exePath) + "\n";
  return ReplaceWholeFile(EntryPath(), entry);
}

void DeleteAutostartValue(const std::string&) {
  unlink(EntryPath().c_str());
}

}  // namespace platform
