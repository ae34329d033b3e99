// The Sched_main unit: the main form, its scheduling pass and the unit's process-wide
// values.
#include "sched/Sched_main.h"

#include "sched/DueRules.h"
#include "sched/JobList.h"

#include "paths/Paths.h"
#include "sched/Reports.h"
#include "platform/App.h"
#include "platform/Autostart.h"
#include "platform/Files.h"
#include "platform/Process.h"
#include "rtl/DateTime.h"

TForm1* Form1 = nullptr;
LastRunStore* LastRuns = nullptr;
std::vector<ScheduledJob>* ScheduledJobs = nullptr;
int32_t RefreshCountdown = 1;

void UseSchedulerDateSettings() {
  DateSeparator = '-';
  ShortDateFormat = "yyyy/mm/dd";
}

TForm1::TForm1(void*) {
  LoadJobs.OnTimer = [this](void* Sender) { LoadJobsTimer(Sender); };
  UseSchedulerDateSettings();
  // A scheduler that may not register itself still runs; the next start tries again.
  if (!platform::WriteAutostartValue(kAppTitle, platform::ExecutablePath()))
    ReportFault(
        "Cannot register the scheduler to start with the desktop: Failed to set "
        "data for '" +
        std::string(kAppTitle) + "'");
  const std::string store = ProgramDir + kLastRunFileName;
  if (platform::FileExists(store)) LastRuns->LoadFromFile(store);
}

void TForm1::LoadJobsTimer(void*) {
  try {
    UseSchedulerDateSettings();
    if (RefreshJobList()) Close();
    RunDueJobs();
  } catch (const std::exception& e) {
    ReportFault(e.what());
  } catch (...) {
    ReportFault("");
  }
  EndReportPass();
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
