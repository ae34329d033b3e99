// The process entry: one scheduler per desktop, a hidden main form, the message loop.
#include <exception>

#include "sched/Reports.h"
#include "sched/Sched_main.h"
#include "sched/Units.h"
#include "platform/App.h"
#include "platform/Mutex.h"
#include "rtl/DateTime.h"

namespace {

// Creates the main form and runs the message loop until the form closes. A fault that
// ends the start-up is reported.
void RunScheduler() {
  try {
    TForm1 form;
    Form1 = &form;
    platform::RunApp(
        kAppTitle, form.LoadJobs.Interval,
        [&form] {
          if (form.LoadJobs.Enabled) form.LoadJobs.OnTimer(&form);
        },
        [] { LoadRegionalSettings(); });
    Form1 = nullptr;
  } catch (const std::exception& e) {
    Form1 = nullptr;
    ReportFault(e.what());
  } catch (...) {
    Form1 = nullptr;
    ReportFault("");
  }
  EndReportPass();
}

}  // namespace

int main() {
  InitializeUnits();
  {
    // Held for the life of the process; a second scheduler leaves at once.
    const platform::NamedMutex instance(kInstanceMutexName);
    if (!instance.AlreadyExists()) RunScheduler();
  }
  FinalizeUnits();
  return 0;
}
