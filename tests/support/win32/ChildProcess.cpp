// Child processes on Windows.
#include <windows.h>

#include "sched/SharedValues.h"
#include "support/SchedTestUtil.h"

// Starts a program with CreateProcessA, then waits for it, asks it to end or terminates it. The
// constructor keeps the process handle for waiting and terminating, and the id by which Stop finds
// the program's window. Once WaitForExit has seen the end, ended_ and code_ answer further waits,
// and Kill does nothing. The destructor kills first and closes the handle after, since Kill still
// needs it.
std::string BuiltProgram(const std::string& relative) {
  return BuildDir() + PathDelim + NativePath(relative) + ".exe";
}

void KillProcess(long long pid) {
  const HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(pid));
  if (!process) return;
  TerminateProcess(process, 1);
  CloseHandle(process);
}

bool CanRunAsTestUser() {
  return false;
}

void HandToTestUser(const std::vector<std::string>&) {}

namespace {
// A file the child inherits as a standard handle; the parent's own handle without one.
HANDLE StandardHandle(const std::string& file, DWORD standard) {
  if (file.empty()) return GetStdHandle(standard);
  // TRUE makes the handle inheritable; without it the child could not use the file. The sharing
  // mode below lets a test read the file while the child still writes.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return CreateFileA(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                     CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// An argument quoted as the C runtime splits a command line: backslashes before a quote,
// the closing one included, are doubled, and a quote in the argument is escaped.
std::string QuotedArgument(const std::string& arg) {
  std::string quoted = "\"";
  size_t backslashes = 0;
  for (const char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // With a quote after one backslash, 2 * 1 + 1 = 3 backslashes are written and then the quote,
    // which reads back as one backslash and a literal quote. Before other characters backslashes
    // stay as they are.
    quoted.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    quoted += c;
  }
  // Backslashes at the end of the argument stand before the closing quote, so they are doubled; a
  // single one would escape that quote.
  quoted.append(2 * backslashes, '\\');
  return quoted + "\"";
}
}  // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           const Options& options) {
  std::string commandLine = "\"" + program + "\"";
  for (const std::string& arg : args) commandLine += " " + QuotedArgument(arg);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  const bool redirect = !options.outFile.empty() || !options.errFile.empty();
  if (redirect) {
    // With this flag the child takes all three handles from startup, so those not redirected are
    // filled with the parent's own.
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = StandardHandle(options.outFile, STD_OUTPUT_HANDLE);
    startup.hStdError = StandardHandle(options.errFile, STD_ERROR_HANDLE);
  }
  PROCESS_INFORMATION info{};
  const BOOL started = CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr,
                                      redirect, 0, nullptr, nullptr, &startup, &info);
  // The child has its own copies by now. Only handles opened for a file are closed; the parent's
  // own standard handles must stay open.
  if (!options.outFile.empty() && startup.hStdOutput != INVALID_HANDLE_VALUE)
    CloseHandle(startup.hStdOutput);
  if (!options.errFile.empty() && startup.hStdError != INVALID_HANDLE_VALUE)
    CloseHandle(startup.hStdError);
  if (!started) return;
  CloseHandle(info.hThread);
  process_ = info.hProcess;
  id_ = info.dwProcessId;
}

ChildProcess::~ChildProcess() {
  Kill();
  if (process_) CloseHandle(static_cast<HANDLE>(process_));
}

bool ChildProcess::Started() const {
  return process_ != nullptr;
}

bool ChildProcess::WaitForExit(double seconds, int& code) {
  if (!process_) return false;
  if (!ended_) {
    if (WaitForSingleObject(static_cast<HANDLE>(process_), static_cast<DWORD>(seconds * 1000)) !=
        WAIT_OBJECT_0)
      return false;
    DWORD exitCode = 0;
    GetExitCodeProcess(static_cast<HANDLE>(process_), &exitCode);
    code_ = static_cast<int>(exitCode);
    ended_ = true;
  }
  code = code_;
  return true;
}

namespace {
struct WindowSearch {
  DWORD process;
  HWND found;
};
// Called by EnumWindows for each top-level window, with the search passed through param. FALSE
// ends the enumeration at the first window that matches both process and class; TRUE goes on to
// the next.
BOOL CALLBACK FindMainForm(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<WindowSearch*>(param);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  char name[64];
  if (owner == search->process && GetClassNameA(window, name, sizeof name) &&
      std::string(name) == "TForm1") {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}
}  // namespace

void ChildProcess::Stop() {
  WindowSearch search{static_cast<DWORD>(id_), nullptr};
  EnumWindows(FindMainForm, reinterpret_cast<LPARAM>(&search));
  DWORD_PTR result;
  // Returns when the window has handled the message, when it is found to hang, or after 10000 ms,
  // so a stuck program cannot block the test for good. Without a matching window nothing is sent.
  if (search.found)
    SendMessageTimeoutA(search.found, WM_ENDSESSION, TRUE, 0, SMTO_ABORTIFHUNG, 10000, &result);
}

void ChildProcess::LogOff() {
  Stop();
  // Needs no wait before it, since Stop returns only after the window has had its chance to handle
  // the end of the session.
  Kill();
}

void ChildProcess::Kill() {
  if (!process_ || ended_) return;
  TerminateProcess(static_cast<HANDLE>(process_), 1);
  int code;
  // TerminateProcess can return before the process is gone. Waiting here also sets ended_, so a
  // second Kill does nothing.
  WaitForExit(10, code);
}
