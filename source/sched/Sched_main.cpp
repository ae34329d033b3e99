// The Sched_main unit: the main form, its scheduling pass and the unit's process-wide
// values.
#include "sched/Sched_main.h"

#include <algorithm>

#include "sched/CatchUp.h"
#include "sched/DueRules.h"
#include "sched/JobList.h"

#include "paths/Paths.h"
#include "sched/Reports.h"
#include "sched/RunHistory.h"
#include "platform/App.h"
#include "platform/Access.h"
#include "platform/Autostart.h"
#include "platform/Launch.h"
#include "platform/Process.h"
#include "rtl/DateTime.h"
#include "rtl/Exception.h"

TForm1* Form1 = nullptr;
LastRunStore* LastRuns = nullptr;
std::vector<ScheduledJob>* ScheduledJobs = nullptr;
int32_t RefreshCountdown = 1;

std::string UnsafeAutostartReport(const std::string& exePath, const std::string& why) {
  return "The scheduler is not registered to start with the desktop: another user could "
         "replace " + exePath + " (" + why + ")";
}

namespace {

std::string& ExecutableOverride() {
  static std::string path;
  return path;
}

}  // namespace

std::string SchedulerExecutable() {
  return ExecutableOverride().empty() ? platform::ExecutablePath() : ExecutableOverride();
}

void SetSchedulerExecutable(const std::string& path) {
  ExecutableOverride() = path;
}

void RemoveOwnAutostartValue() {
  std::string registered, location;
  if (platform::ReadAutostartValue(kAppTitle, registered, location) &&
      SameFile(registered, SchedulerExecutable()))
    platform::DeleteAutostartValue(kAppTitle);
}

bool MayRunFromProgramDir() {
  const std::string fault = ProgramDirFault();
  if (fault.empty()) return true;
  // Reports go to the fallback log rather than into a folder others may write; the desktop
  // is not to start the scheduler from it again.
  LogFileName = FallbackLogFileName;
  RemoveOwnAutostartValue();
  ReportFault(fault);
  return false;
}

void UseSchedulerDateSettings() {
  DateSeparator = '-';
  ShortDateFormat = "yyyy/mm/dd";
}

TForm1::TForm1(void*) {
  LoadJobs.OnTimer = [this](void* Sender) { LoadJobsTimer(Sender); };
  UseSchedulerDateSettings();
  // The desktop would start whatever stands at the registered path at the next log-on: a
  // path that another user could fill is not registered, and a value naming it goes.
  // A scheduler that may not register itself still runs; the next start tries again.
  const std::string exePath = SchedulerExecutable();
  if (const std::string unsafe = platform::OthersMayReplace(exePath); !unsafe.empty()) {
    RemoveOwnAutostartValue();
    ReportFault(UnsafeAutostartReport(exePath, unsafe), FaultEffect::kJobsRun);
  } else if (!platform::WriteAutostartValue(kAppTitle, exePath)) {
    ReportFault(
        "Cannot register the scheduler to start with the desktop: Failed to set "
        "data for '" +
            std::string(kAppTitle) + "'",
        FaultEffect::kJobsRun);
  }
  LoadLastRuns();
  BeginCatchUp();
}

bool TForm1::LoadLastRuns() {
  try {
    LastRuns->LoadFromFile(ProgramDir + kLastRunFileName);
    lastRunsLoaded_ = true;
  } catch (const Exception& e) {
    ReportFault(e.Message() + ": no job is started until it can be read");
  }
  return lastRunsLoaded_;
}

void TForm1::LoadJobsTimer(void*) {
  bool completed = false;
  try {
    UseSchedulerDateSettings();
    // A program folder that another user came to be able to change since start-up is left
    // as at start-up: nothing is read or started from it.
    if (!MayRunFromProgramDir()) {
      Close();
    } else {
      if (RefreshJobList()) Close();
      if (lastRunsLoaded_ || LoadLastRuns()) {
        RunDueJobs();
        MakeUpMissedJobs();
      }
    }
    completed = true;
  } catch (const std::exception& e) {
    ReportFault(ExceptionMessage(e));
  } catch (...) {
    ReportFault("");
  }
  EndHistoryPass(!closing_);
  EndReportPass();
  // The passes before the first job may fall due have nothing to do; the loop may leave
  // them out.
  if (completed) platform::NothingDueFor(QuietFor());
}

Millis TForm1::QuietFor() const {
  if (!lastRunsLoaded_ || closing_ || RefreshCountdown > 0 || platform::StartedCommandsPending())
    return 0;
  return std::min({JobsQuietFor(), HistoryQuietFor(), CatchUpQuietFor()});
}

void TForm1::Close() {
  closing_ = true;
  platform::QuitApp();
}

void InitializeSchedMain() {
  ProgramName.clear();
  if (!LastRuns) LastRuns = new LastRunStore;
  if (!ScheduledJobs) ScheduledJobs = new std::vector<ScheduledJob>;
  *LastRuns = LastRunStore();
  ScheduledJobs->clear();
}

void FinalizeSchedMain() {
  ProgramName.clear();
  ProgramName.shrink_to_fit();
}
