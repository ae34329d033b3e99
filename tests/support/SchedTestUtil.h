// Helpers of the scheduler's tests: job files, a sandbox for the user's autostart and
// runtime locations, the scheduler's state around a test, and child processes.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "paths/Paths.h"
#include "sched/Reports.h"
#include "sched/DueRules.h"
#include "sched/Sched_main.h"
#include "support/JobFile.h"
#include "support/TestUtil.h"

// A job as the scheduler's refresh reads it from the job file "job.ovj", with the command
// line "backup --all".
ScheduledJob ReadJob(const std::string& days, const std::string& time);

// A name no other test run uses at the same time, for named mutexes.
std::string UniqueName(const std::string& prefix);

// Waits up to `seconds` for the condition, looking every 20 ms.
bool WaitUntil(double seconds, const std::function<bool()>& condition);

// Keeps the user's autostart location and runtime folder inside dir for its lifetime.
// Linux: XDG_CONFIG_HOME, XDG_RUNTIME_DIR and XDG_STATE_HOME point into dir. Windows: the
// machine-wide and per-user registry roots are keys of the test's own, each with its Run
// key.
class ScopedSandbox {
 public:
  explicit ScopedSandbox(const TempDir& dir);
  ~ScopedSandbox();
  ScopedSandbox(const ScopedSandbox&) = delete;
  ScopedSandbox& operator=(const ScopedSandbox&) = delete;

  // What the autostart value holds: the Run value's data (Windows; user selects the
  // per-user key), the desktop entry's text (Linux); empty when there is none.
  std::string Autostart(bool user = false) const;
#ifdef _WIN32
  // Removes the machine-wide Run key, so that the machine-wide value cannot be written.
  void RefuseMachineWrites();
#endif

 private:
  std::string dir_;
  struct State;  // the platform's: the registry keys, or the environment it replaced
  std::unique_ptr<State> state_;
};

// Files and folders created from now on may be written by their owner alone (the umask
// 022 on Linux; Windows has nothing to set).
void UseOwnerWriteMask();

// The scheduler's process-wide state around a test: its names point into a temporary
// program folder, which holds the executable it registers, the clock and the date-time
// settings are the test's, the backup application's mutex has a name of the test's own,
// and starts and reports are recorded instead of made and shown.
class SchedFixture : public ::testing::Test {
 protected:
  SchedFixture();
  ~SchedFixture() override;

  // The main form, created on first use (its constructor loads "ovsched.dat").
  TForm1& Form();
  // One scheduling pass.
  void Pass() { Form().LoadJobsTimer(nullptr); }
  // Writes a job file named `name` in the jobs folder.
  void Job(const std::string& name, const Items& items) {
    WriteJobFile(JobsDir + name, ScheduleRecord(items));
  }
  std::string Store() const { return ReadBytes(ProgramDir + kLastRunFileName); }
  std::vector<std::string> JobFiles() const;

  // Monday 2003-01-27 at the given time.
  static TDateTime Monday(int h, int n, int s, int ms = 0) {
    return EncodeDate(2003, 1, 27) + EncodeTime(h, n, s, ms);
  }

  TempDir dir_;
  ScopedSandbox sandbox_{dir_};
  ScopedSettings settings_;
  ScopedClock clock_{Monday(8, 0, 0)};
  std::vector<std::string> launched_;  // command lines started, in order
  std::vector<std::string> shown_;     // reports shown, in order
  std::string launchFailure_;          // when set, starts fail with this reason

 private:
  std::unique_ptr<TForm1> form_;
  std::string savedProgramDir_, savedJobsDir_, savedLog_, savedMutex_;
};

// The build folder that ctest names in OVSCHED_BUILD_DIR, and programs in it.
std::string BuildDir();
std::string BuiltProgram(const std::string& relative);  // "tests/job_probe" etc.

// The user and group id of nobody: on Linux, another user than the one the tests run as
// (or run programs as), and a group that has a member other than that user.
inline constexpr unsigned kNobody = 65534;

// True on Linux when the tests run as root, so that a child can run as the test user
// (TestUser.h); false elsewhere.
bool CanRunAsTestUser();
// Gives the folders a child run as the test user writes to that user; a folder it owns
// already keeps the group and mode the test gave it. Does nothing where no child can run
// as the test user.
void HandToTestUser(const std::vector<std::string>& folders);

// Kills a process that the test did not start itself (a job the scheduler started), as the
// system kills it: SIGKILL on Linux, TerminateProcess with exit code 1 on Windows.
void KillProcess(long long pid);

// A program started by a test, killed at the end of the test if still running.
class ChildProcess {
 public:
  struct Options {
    std::vector<std::pair<std::string, std::string>> env;  // Linux: added to the environment
    std::string outFile;                                   // standard output goes here
    std::string errFile;                                   // standard error goes here
    long long fileSizeLimit = 0;  // Linux: the largest file it may write, 0 for no limit
    long long memoryLimit = 0;    // Linux: the most address space it may use, 0 for no limit
    bool unprivileged = false;    // Linux, when root: runs as the test user (TestUser.h)
  };
  ChildProcess(const std::string& program, const std::vector<std::string>& args,
               const Options& options);
  ChildProcess(const std::string& program, const std::vector<std::string>& args)
      : ChildProcess(program, args, Options()) {}
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool Started() const;
  // Waits up to `seconds`; true with the exit code once it has ended.
  bool WaitForExit(double seconds, int& code);
  // Asks it to end as the desktop does: SIGTERM on Linux, the end of the session on Windows.
  void Stop();
  // Ends it as a log-off does: Linux: SIGTERM, then SIGKILL if it has not ended within
  // 30 s; Windows: the end of the session, then TerminateProcess as soon as the message has
  // returned, as the system may.
  void LogOff();
  void Kill();

 private:
  bool ended_ = false;
  int code_ = 0;
  long long id_ = -1;        // the process id; -1 until started
  void* process_ = nullptr;  // Windows: the process's handle
};
