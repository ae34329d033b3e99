// Helpers of the scheduler's tests.
#include "support/SchedTestUtil.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <thread>

#include "directory/Directory.h"
#include "paths/Paths.h"
#include "sched/Reports.h"

#ifndef _WIN32
#include "support/TestUser.h"
#endif

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

std::string ScheduleRecord(const Items& items) {
  std::string record;
  for (const auto& [name, value] : items)
    record += (record.empty() ? "" : ",") + name + "=" + EscapeField(value);
  return record;
}

void WriteJobFile(const std::string& path, const std::string& record, int filler) {
  std::string text;
  for (int i = 1; i <= filler; ++i) text += "setting_" + std::to_string(i) + "=value\r\n";
  WriteBytes(path, text + record + "\r\n");
}

std::string UniqueName(const std::string& prefix) {
  static std::random_device random;
  return prefix + "_" + std::to_string(random()) + std::to_string(random());
}

bool WaitUntil(double seconds, const std::function<bool()>& condition) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// ---- Sandbox -----------------------------------------------------------------------------

#ifdef _WIN32
namespace {
constexpr char kRunKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
}

ScopedSandbox::ScopedSandbox(const TempDir& dir) : dir_(dir.path()) {
  base_ = UniqueName("Software\\OrvaneSchedulerTest\\sandbox");
  HKEY machine = nullptr, user = nullptr, run = nullptr;
  for (const char* part : {"\\machine\\", "\\user\\"}) {
    RegCreateKeyExA(HKEY_CURRENT_USER, (base_ + part + kRunKey).c_str(), 0, nullptr, 0,
                    KEY_ALL_ACCESS, nullptr, &run, nullptr);
    RegCloseKey(run);
  }
  RegOpenKeyExA(HKEY_CURRENT_USER, (base_ + "\\machine").c_str(), 0, KEY_ALL_ACCESS, &machine);
  RegOpenKeyExA(HKEY_CURRENT_USER, (base_ + "\\user").c_str(), 0, KEY_ALL_ACCESS, &user);
  machine_ = machine;
  user_ = user;
  RegOverridePredefKey(HKEY_LOCAL_MACHINE, machine);
  RegOverridePredefKey(HKEY_CURRENT_USER, user);
}

ScopedSandbox::~ScopedSandbox() {
  RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
  RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
  RegCloseKey(static_cast<HKEY>(machine_));
  RegCloseKey(static_cast<HKEY>(user_));
  RegDeleteTreeA(HKEY_CURRENT_USER, base_.c_str());
}

std::string ScopedSandbox::Autostart(bool user) const {
  char data[4096];
  DWORD size = sizeof data;
  if (RegGetValueA(static_cast<HKEY>(user ? user_ : machine_), kRunKey, kAppTitle, RRF_RT_REG_SZ,
                   nullptr, data, &size) != ERROR_SUCCESS)
    return std::string();
  return data;
}

void ScopedSandbox::RefuseMachineWrites() {
  RegDeleteTreeA(static_cast<HKEY>(machine_), "SOFTWARE");
}
#else
ScopedSandbox::ScopedSandbox(const TempDir& dir) : dir_(dir.path()) {
  for (const char* name : {"XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "XDG_STATE_HOME"}) {
    const char* value = std::getenv(name);
    saved_.emplace_back(name, value ? value : std::string("\x01"));
  }
  mkdir((dir_ + "run").c_str(), 0700);
  setenv("XDG_CONFIG_HOME", (dir_ + "config").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (dir_ + "run").c_str(), 1);
  setenv("XDG_STATE_HOME", (dir_ + "state").c_str(), 1);
}

ScopedSandbox::~ScopedSandbox() {
  for (const auto& [name, value] : saved_) {
    if (value == "\x01")
      unsetenv(name.c_str());
    else
      setenv(name.c_str(), value.c_str(), 1);
  }
}

std::string ScopedSandbox::Autostart(bool) const {
  return ReadBytes(dir_ + "config/autostart/orvane-scheduler.desktop");
}
#endif

// ---- The scheduler's state around a test -------------------------------------------------

SchedFixture::SchedFixture()
    : savedProgramDir_(ProgramDir),
      savedJobsDir_(JobsDir),
      savedLog_(LogFileName),
      savedMutex_(BackupAppMutexName) {
  ProgramDir = dir_.path();
  JobsDir = dir_ / "Backup Jobs\\";
  LogFileName = dir_ / "log.txt";
  BackupAppMutexName = UniqueName("OrvaneTestBackupApp");
#ifndef _WIN32
  umask(022);  // job files that only their owner may change
#endif
  fs::create_directory(JobsDir);
  if (!DirListCache) InitializeDirectory();
  InitializeSchedMain();
  RefreshCountdown = 1;
  ResetReports();
  SetLauncher([this](const std::string& cmd, std::string& reason) {
    launched_.push_back(cmd);
    reason = launchFailure_;
    return launchFailure_.empty();
  });
  SetReportDisplay([this](const std::string& message) { shown_.push_back(message); });
}

SchedFixture::~SchedFixture() {
  form_.reset();
  SetLauncher(nullptr);
  SetReportDisplay(nullptr);
  ResetReports();
  InitializeSchedMain();
  RefreshCountdown = 1;
  ProgramDir = savedProgramDir_;
  JobsDir = savedJobsDir_;
  LogFileName = savedLog_;
  BackupAppMutexName = savedMutex_;
}

TForm1& SchedFixture::Form() {
  if (!form_) form_ = std::make_unique<TForm1>();
  return *form_;
}

std::vector<std::string> SchedFixture::JobFiles() const {
  std::vector<std::string> files;
  for (const ScheduledJob& job : *ScheduledJobs) files.push_back(job.file.substr(JobsDir.size()));
  std::sort(files.begin(), files.end());
  return files;
}

// ---- Child processes ---------------------------------------------------------------------

std::string BuildDir() {
  const char* dir = std::getenv("OVSCHED_BUILD_DIR");
  return dir ? dir : "";
}

std::string BuiltProgram(const std::string& relative) {
#ifdef _WIN32
  return BuildDir() + PathDelim + NativePath(relative) + ".exe";
#else
  return BuildDir() + PathDelim + relative;
#endif
}

#ifdef _WIN32
namespace {
// A file the child inherits as a standard handle; the parent's own handle without one.
HANDLE StandardHandle(const std::string& file, DWORD standard) {
  if (file.empty()) return GetStdHandle(standard);
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return CreateFileA(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                     CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}
}  // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           const Options& options) {
  std::string commandLine = "\"" + program + "\"";
  for (const std::string& arg : args) commandLine += " \"" + arg + "\"";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  const bool redirect = !options.outFile.empty() || !options.errFile.empty();
  if (redirect) {
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = StandardHandle(options.outFile, STD_OUTPUT_HANDLE);
    startup.hStdError = StandardHandle(options.errFile, STD_ERROR_HANDLE);
  }
  PROCESS_INFORMATION info{};
  const BOOL started = CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr,
                                      redirect, 0, nullptr, nullptr, &startup, &info);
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
  WindowSearch search{id_, nullptr};
  EnumWindows(FindMainForm, reinterpret_cast<LPARAM>(&search));
  DWORD_PTR result;
  if (search.found)
    SendMessageTimeoutA(search.found, WM_ENDSESSION, TRUE, 0, SMTO_ABORTIFHUNG, 10000, &result);
}

void ChildProcess::Kill() {
  if (!process_ || ended_) return;
  TerminateProcess(static_cast<HANDLE>(process_), 1);
  int code;
  WaitForExit(10, code);
}
#else
ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           const Options& options) {
  std::vector<std::string> words{program};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  if (options.unprivileged) TheTestUser();  // looked up, or created, before the child needs it
  pid_ = fork();
  if (pid_ != 0) return;
  for (const auto& [name, value] : options.env) setenv(name.c_str(), value.c_str(), 1);
  if (!options.outFile.empty()) {
    const int out = open(options.outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
  }
  if (!options.errFile.empty()) {
    const int err = open(options.errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(err, 2);
  }
  if (options.unprivileged && !BecomeTestUser()) _exit(126);
  if (options.memoryLimit > 0) {
    const rlimit limit{static_cast<rlim_t>(options.memoryLimit),
                       static_cast<rlim_t>(options.memoryLimit)};
    setrlimit(RLIMIT_AS, &limit);
  }
  if (options.fileSizeLimit > 0) {
    // Writing past the limit then fails instead of ending the process.
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{static_cast<rlim_t>(options.fileSizeLimit),
                       static_cast<rlim_t>(options.fileSizeLimit)};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  execv(program.c_str(), argv.data());
  _exit(127);
}

ChildProcess::~ChildProcess() {
  Kill();
}

bool ChildProcess::Started() const {
  return pid_ > 0;
}

bool ChildProcess::WaitForExit(double seconds, int& code) {
  if (pid_ <= 0) return false;
  if (!ended_) {
    const bool done = WaitUntil(seconds, [this] {
      int status;
      if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
      code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return true;
    });
    if (!done) return false;
    ended_ = true;
  }
  code = code_;
  return true;
}

void ChildProcess::Stop() {
  if (pid_ > 0 && !ended_) kill(pid_, SIGTERM);
}

void ChildProcess::Kill() {
  if (pid_ <= 0 || ended_) return;
  kill(pid_, SIGKILL);
  int code;
  WaitForExit(10, code);
}
#endif
