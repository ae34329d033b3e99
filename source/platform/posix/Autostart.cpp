// The autostart value on Linux: the desktop entry orvane-scheduler.desktop in
// ${XDG_CONFIG_HOME:-$HOME/.config}/autostart, which desktops start at log-on.
#include "platform/Autostart.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string_view>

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

// The program path of an Exec value that ExecValue wrote: the string escapes undone, then
// the argument's quotes and the backslashes and percent signs inside them.
std::string ExecPath(std::string_view value) {
  std::string text;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\' || i + 1 == value.size()) {
      text += value[i];
      continue;
    }
    const char c = value[++i];
    text += c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c == 's' ? ' ' : c;
  }
  const bool quoted = text.size() >= 2 && text.front() == '"' && text.back() == '"';
  if (quoted) text = text.substr(1, text.size() - 2);
  std::string path;
  for (size_t i = 0; i < text.size(); ++i) {
    if (quoted && text[i] == '\\' && i + 1 < text.size()) {
      path += text[++i];
    } else {
      path += text[i];
      if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == '%') ++i;
    }
  }
  return path;
}

}  // namespace

bool ReadAutostartValue(const std::string&, std::string& exePath, std::string& location) {
  // Opened as the program's own files are: a link, a FIFO, another user's file or one far
  // larger than a desktop entry of a few lines is not a value that was written here.
  constexpr uint64_t kMostEntryBytes = 64 << 10;
  OwnFile file(EntryPath(), OwnFileOptions());
  std::string entry;
  if (!file.ReadAll(entry, kMostEntryBytes)) return false;
  for (size_t start = 0; start < entry.size();) {
    size_t end = entry.find('\n', start);
    if (end == std::string::npos) end = entry.size();
    std::string_view line = std::string_view(entry).substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.starts_with("Exec=")) {
      exePath = ExecPath(line.substr(5));
      location = EntryPath();
      return true;
    }
    start = end + 1;
  }
  return false;
}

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
