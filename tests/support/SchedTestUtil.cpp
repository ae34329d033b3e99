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
#include "rtl/Text.h"
#include "sched/Reports.h"

namespace fs = std::filesystem;

// Makes jobs, names and waits for the scheduler's tests and swaps the scheduler's process-wide
// state for a test's own. SchedFixture saves the global names, points them into its temporary
// folder and installs callbacks that record starts and reports; its destructor undoes this.
// ReadJob fills a job without a file, setting timeMillis only when the time text can be read.
ScheduledJob ReadJob(const std::string& days, const std::string& time) {
  ScheduledJob job;
  job.file = "job.ovj";
  job.days = days;
  job.time = time;
  job.cmd = "backup --all";
  job.key = LowerCase(job.cmd);
  job.timeReadable = TryStrToDateTime(job.time, job.timeValue);
  if (job.timeReadable) job.timeMillis = ToMillis(job.timeValue);
  return job;
}

std::string UniqueName(const std::string& prefix) {
  static std::random_device random;
  return prefix + "_" + std::to_string(random()) + std::to_string(random());
}

bool WaitUntil(double seconds, const std::function<bool()>& condition) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    // Checked before the clock, so the condition is tried at least once, even with zero seconds.
    if (condition()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// ---- The scheduler's state around a test -------------------------------------------------

SchedFixture::SchedFixture()
    : savedProgramDir_(ProgramDir),
      savedJobsDir_(JobsDir),
      savedLog_(LogFileName),
      savedMutex_(BackupAppMutexName) {
  // Set first, as the executable registered below is named from it.
  ProgramDir = dir_.path();
  JobsDir = dir_ / "Backup Jobs\\";
  LogFileName = dir_ / "log.txt";
  BackupAppMutexName = UniqueName("OrvaneTestBackupApp");
  UseOwnerWriteMask();  // job files that only their owner may change
  fs::create_directory(JobsDir);
  if (!DirListCache) InitializeDirectory();
  InitializeSchedMain();
  RefreshCountdown = 1;
  ResetReports();
  SetLauncher([this](const std::string& cmd, std::string& reason) {
    // Recorded before the outcome is decided, so failed starts are listed too.
    launched_.push_back(cmd);
    reason = launchFailure_;
    return launchFailure_.empty();
  });
  SetReportDisplay([this](const std::string& message) { shown_.push_back(message); });
  // The scheduler the fixture stands for lies in its program folder, wherever the test
  // program lies: that is what it registers to start with the desktop.
  SetSchedulerExecutable(ProgramDir + std::string(kExpectedExeName));
}

SchedFixture::~SchedFixture() {
  // The form goes first, while the paths and callbacks it was made under still stand.
  form_.reset();
  // The callbacks hold `this` and must not outlive the fixture.
  SetLauncher(nullptr);
  SetReportDisplay(nullptr);
  SetSchedulerExecutable("");
  ResetReports();
  InitializeSchedMain();
  RefreshCountdown = 1;
  ProgramDir = savedProgramDir_;
  JobsDir = savedJobsDir_;
  LogFileName = savedLog_;
  BackupAppMutexName = savedMutex_;
}

TForm1& SchedFixture::Form() {
  // Made late, so a test can write files before the constructor reads them.
  if (!form_) form_ = std::make_unique<TForm1>();
  return *form_;
}

std::vector<std::string> SchedFixture::JobFiles() const {
  std::vector<std::string> files;
  // Cuts the folder off by length, which relies on each job's file starting with JobsDir.
  for (const ScheduledJob& job : *ScheduledJobs) files.push_back(job.file.substr(JobsDir.size()));
  // Sorted, so that tests do not depend on the order of the job list.
  std::sort(files.begin(), files.end());
  return files;
}

// ---- Child processes ---------------------------------------------------------------------

std::string BuildDir() {
  const char* dir = std::getenv("OVSCHED_BUILD_DIR");
  // A null pointer must not reach std::string, so an unset variable gives an empty text.
  return dir ? dir : "";
}
