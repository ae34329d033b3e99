// Starting command lines on Windows as WinExec starts them, keeping each process's handle
// until its end is learned.
#include "platform/Launch.h"

#include <windows.h>

#include <cstdlib>
#include <map>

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

// The started processes whose end is not known yet, by id, and the ends learned but not
// taken.
struct Commands {
  std::map<DWORD, HANDLE> running;
  std::vector<CommandEnd> ended;
};

Commands& StartedCommands() {
  static Commands commands;
  return commands;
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

bool StartCommand(const std::string& commandLine, const std::string& workingDir,
                  std::string& reason, int64_t* pid) {
  // No application name and the line as given, in a buffer the call may write to; shown
  // normally: what WinExec does, with the process's handle kept. It runs in workingDir (the
  // program folder), not in whatever folder the scheduler was started from (the system
  // folder at log-on).
  std::string line = commandLine;
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_SHOWNORMAL;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      workingDir.empty() ? nullptr : workingDir.c_str(), &startup, &process)) {
    const DWORD error = GetLastError();
    reason = error == ERROR_NOT_ENOUGH_MEMORY || error == ERROR_OUTOFMEMORY
                 ? "The system is out of memory or resources."
                 : SystemMessage(error);
    return false;
  }
  CloseHandle(process.hThread);
  StartedCommands().running[process.dwProcessId] = process.hProcess;
  if (pid) *pid = process.dwProcessId;
  return true;
}

void ReapStartedCommands() {
  Commands& commands = StartedCommands();
  for (auto it = commands.running.begin(); it != commands.running.end();) {
    // Its end is told by the handle itself, so that a process that returns the code that
    // stands for "still active" is not taken to run for ever.
    DWORD code = 0;
    if (WaitForSingleObject(it->second, 0) != WAIT_OBJECT_0 ||
        !GetExitCodeProcess(it->second, &code)) {
      ++it;
      continue;
    }
    CommandEnd end;
    end.pid = it->first;
    end.code = static_cast<int>(code);
    commands.ended.push_back(end);
    CloseHandle(it->second);
    it = commands.running.erase(it);
  }
}

std::vector<CommandEnd> TakeEndedCommands() {
  std::vector<CommandEnd> ended;
  ended.swap(StartedCommands().ended);
  return ended;
}

bool StartedCommandsPending() {
  const Commands& commands = StartedCommands();
  return !commands.running.empty() || !commands.ended.empty();
}

}  // namespace platform
