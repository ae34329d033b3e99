// Starting command lines on Windows with WinExec.
#include "platform/Launch.h"

#include <windows.h>

#include <cstdlib>

namespace platform {
namespace {

// The system's text for an error code, without its line end.
std::string SystemMessage(DWORD code) {
  char text[512];
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           code, 0, text, sizeof text, nullptr);
  while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n' || text[n - 1] == ' ')) --n;
  return n > 0 ? std::string(text, n) : "error " + std::to_string(code);
}

// The names the system tries for the program of a command line, in its order: the quoted
// name, or the text up to each blank in turn and then the whole line.
std::vector<std::string> ProgramNames(const std::string& commandLine) {
  std::vector<std::string> names;
  if (!commandLine.empty() && commandLine.front() == '"') {
    const size_t end = commandLine.find('"', 1);
    names.push_back(commandLine.substr(1, end == std::string::npos ? end : end - 1));
    return names;
  }
  for (size_t i = 0; i < commandLine.size(); ++i)
    if ((commandLine[i] == ' ' || commandLine[i] == '\t') && i > 0)
      names.push_back(commandLine.substr(0, i));
  size_t end = commandLine.find_last_not_of(" \t");
  if (end != std::string::npos) names.push_back(commandLine.substr(0, end + 1));
  return names;
}

}  // namespace

CommandCheck CheckCommand(const std::string& commandLine, const std::string& programDir) {
  CommandCheck check;
  // The scheduler's own folder, the system folders and PATH, as WinExec searches them; the
  // scheduler's current folder cannot be known from here.
  char folder[MAX_PATH];
  std::string searchPath = programDir;
  if (GetSystemDirectoryA(folder, sizeof folder)) searchPath += std::string(";") + folder;
  if (GetWindowsDirectoryA(folder, sizeof folder))
    searchPath += std::string(";") + folder + "\\System;" + folder;
  if (const char* path = std::getenv("PATH")) searchPath += std::string(";") + path;
  for (const std::string& name : ProgramNames(commandLine)) {
    char found[MAX_PATH];
    const DWORD n =
        SearchPathA(searchPath.c_str(), name.c_str(), ".exe", sizeof found, found, nullptr);
    if (n > 0 && n < sizeof found && !(GetFileAttributesA(found) & FILE_ATTRIBUTE_DIRECTORY)) {
      check.program = found;
      return check;
    }
  }
  check.reason = SystemMessage(ERROR_FILE_NOT_FOUND);
  return check;
}

bool StartCommand(const std::string& commandLine, const std::string&, std::string& reason) {
  const UINT result = WinExec(commandLine.c_str(), SW_SHOWNORMAL);
  if (result > 31) return true;
  if (result == 0) {
    reason = "The system is out of memory or resources.";
    return false;
  }
  reason = SystemMessage(result);
  return false;
}

void ReapStartedCommands() {}

}  // namespace platform
