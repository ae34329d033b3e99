// The process entry: one scheduler per program folder, a hidden main form, the message loop.
#include <exception>

#include "error_handler/Error_handler.h"
#include "paths/Paths.h"
#include "sched/Reports.h"
#include "sched/RunHistory.h"
#include "sched/Sched_main.h"
#include "sched/Units.h"
#include "platform/App.h"
#include "platform/Mutex.h"
#include "rtl/DateTime.h"
#include "rtl/Exception.h"

namespace {

// Takes the program folder's instance lock, creates the main form and runs the message
// loop until the form closes. A fault that ends the start-up is reported. The exit code:
// 1 when the lock could not be taken for a reason other than another scheduler of this
// user's, else 0.
int RunScheduler() {
  // A program folder that others may write could hold their job files: the scheduler
  // neither registers nor starts anything from it, and reports into the fallback log
  // rather than into that folder.
  if (!MayRunFromProgramDir()) {
    EndReportPass();
    return 0;
  }
  // Held for the life of the process: a second scheduler on this program folder leaves at
  // once, however it was started, saying so in the log. One that cannot tell whether
  // another runs, or finds the lock held by someone else, does not run and says why.
  const platform::InstanceLock instance(ProgramDir, kInstanceMutexName);
  if (instance.HeldElsewhere()) {
    LogError("The scheduler runs already from the program folder " + ProgramDir +
             ": this start ends");
    return 0;
  }
  if (!instance.Held()) {
    ReportFault("The scheduler does not run: its lock " + ProgramDir +
                platform::kInstanceLockFileName + " cannot be taken: " + instance.Reason());
    EndReportPass();
    return 1;
  }
  BeginRunHistory(ProgramDir);
  try {
    TForm1 form;
    Form1 = &form;
    platform::RunApp(
        kAppTitle, form.LoadJobs.Interval,
        [&form] {
          if (form.LoadJobs.Enabled) form.LoadJobs.OnTimer(&form);
        },
        [] { LoadRegionalSettings(); },
        // A log-off may end the process before the loop's end is reached.
        [] { EndRunHistory(); });
    Form1 = nullptr;
  } catch (const std::exception& e) {
    Form1 = nullptr;
    ReportFault(ExceptionMessage(e));
  } catch (...) {
    Form1 = nullptr;
    ReportFault("");
  }
  EndRunHistory();  // records nothing when the end of the session recorded the end
  EndReportPass();
  return 0;
}

}  // namespace

int main() {
  platform::KeepRunningOnRefusedWrites();
  int code = 0;
  try {
    InitializeUnits();
    code = RunScheduler();
  } catch (const std::exception& e) {
    // What the units' start-up could not do (running out of memory) is said in words,
    // and the program still ends in order.
    ReportFault(ExceptionMessage(e));
    EndReportPass();
  }
  FinalizeUnits();
  return code;
}
