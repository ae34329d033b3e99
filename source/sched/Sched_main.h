// The Sched_main unit: the hidden main form with its scheduling pass. The job list and the
// due rules that the pass runs have headers of their own (JobList.h, DueRules.h).
#pragma once

#include <functional>

#include "rtl/Millis.h"
#include "sched/SharedValues.h"

// The mutex that keeps a second scheduler from running beside the first (Windows; on Linux
// the lock file "ovsched.lock" of the program folder does).
inline constexpr char kInstanceMutexName[] = "OrvaneScheduler";

// A form's timer: while Enabled, the message loop calls OnTimer every Interval ms.
struct TTimer {
  unsigned Interval = 1000;
  bool Enabled = true;  // the form's timer is never disabled; kept as the form declares it
  std::function<void(void* Sender)> OnTimer;
};

// The main form, never shown. Its timer LoadJobs runs one scheduling pass a second.
class TForm1 {
 public:
  // Puts the scheduler's date settings in place, registers the autostart value (reporting
  // a refusal and going on) and loads the last-run store from "ovsched.dat" when it
  // exists. A store that exists but cannot be read is reported; no job is started until a
  // later pass has read it, so that nothing runs twice.
  explicit TForm1(void* Owner = nullptr);
  TForm1(const TForm1&) = delete;
  TForm1& operator=(const TForm1&) = delete;

  // One scheduling pass: the job list refresh, then the due test and launch. Faults are
  // reported, never thrown; the reports of the pass are shown at its end. While the
  // last-run store has not been read, each pass tries it again and starts nothing until
  // it succeeds.
  void LoadJobsTimer(void* Sender);

  // Ends the message loop once the current pass is over.
  void Close();
  bool Closing() const { return closing_; }

  TTimer LoadJobs;

 private:
  // Loads the last-run store; true once it is read (or there is none).
  bool LoadLastRuns();
  // How long after this pass nothing can fall due unless something outside changes: 0
  // while a pass is awaited (a refresh, the store, the end of a started job).
  Millis QuietFor() const;

  bool closing_ = false;
  bool lastRunsLoaded_ = false;
};

// The running main form; set while the message loop runs and read by nothing else.
extern TForm1* Form1;
// Puts the date settings in place under which the scheduler writes and reads moments:
// dates as yyyy-mm-dd, times in the user's regional format.
void UseSchedulerDateSettings();

// The report of a scheduler that does not register its executable because another user
// could replace it; `why` names the file or folder and the reason.
std::string UnsafeAutostartReport(const std::string& exePath, const std::string& why);

// The executable that the scheduler registers to start with the desktop: the running one,
// unless another path was set (tests give one of their own); an empty path restores it.
std::string SchedulerExecutable();
void SetSchedulerExecutable(const std::string& path);

// Removes the autostart value when it names this scheduler's executable; a value that
// names another program is left alone.
void RemoveOwnAutostartValue();

// Whether the scheduler may run from its program folder: asked at start-up and at every
// pass, before the refresh and the starts. When another user may change the folder or one
// above it (ProgramDirFault), the fault is reported into the fallback log, the autostart
// value naming this scheduler is removed and false is returned: the scheduler ends.
bool MayRunFromProgramDir();

// Unit start-up (program name emptied, last-run store and scheduled-job list created)
// and shutdown (releases the program name; the two lists go with the process).
void InitializeSchedMain();
void FinalizeSchedMain();
