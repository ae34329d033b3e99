// The Sched_main unit: the hidden main form with its scheduling pass, and the values the
// unit shares with the rest of the program.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "LastRunStore.h"

// The application title, also the caption of every report and the autostart value's name.
inline constexpr char kAppTitle[] = "Orvane Scheduler";
// The mutex that keeps a second scheduler from running beside the first.
inline constexpr char kInstanceMutexName[] = "OrvaneScheduler";
// The last-run store's file in the program directory.
inline constexpr char kLastRunFileName[] = "ovsched.dat";

// A form's timer: while Enabled, the message loop calls OnTimer every Interval ms.
struct TTimer {
  unsigned Interval = 1000;
  bool Enabled = true;
  std::function<void(void* Sender)> OnTimer;
};

// The main form, never shown. Its timer LoadJobs runs one scheduling pass a second.
class TForm1 {
 public:
  // Puts the scheduler's date settings in place, registers the autostart value (reporting
  // a refusal and going on) and loads the last-run store from "ovsched.dat" when it
  // exists. Raises EFOpenError when that file exists but cannot be read.
  explicit TForm1(void* Owner = nullptr);
  TForm1(const TForm1&) = delete;
  TForm1& operator=(const TForm1&) = delete;

  // One scheduling pass: the job list refresh, then the due test and launch. Faults are
  // reported, never thrown; the reports of the pass are shown at its end.
  void LoadJobsTimer(void* Sender);

  // Ends the message loop once the current pass is over.
  void Close();
  bool Closing() const { return closing_; }

  TTimer LoadJobs;

 private:
  bool closing_ = false;
};

// One job of the scheduled-job list: the values of its schedule record exactly as the job
// file holds them, and what the due test derives from them when the job is read.
struct ScheduledJob {
  std::string file;  // the job file, named in reports
  std::string days;  // day mask: under 8 characters Monday to Sunday, else days 1 to 31
  std::string time;  // the scheduled time of day
  std::string cmd;   // the command line: what is started, and the key in the last-run store
  std::string key;   // cmd lower-cased, as the last-run store finds it
  bool timeReadable = false;
  TDateTime timeValue = 0;               // the time read as a date-time value
  Millis timeMillis = 0;                 // the same in milliseconds
  mutable LastRunStore::Lookup lastRun;  // the job's line in the last-run store
};

extern TForm1* Form1;
// The last-run store, loaded by the form's constructor and saved after every launch.
extern LastRunStore* LastRuns;
// The scheduled jobs, in the order of the jobs directory's listing; rebuilt by refreshes.
extern std::vector<ScheduledJob>* ScheduledJobs;
// Refreshing passes still due: 1 at start, 10 while the backup application runs.
extern int32_t RefreshCountdown;

// The program name the program directory rule compares with; empty in this system.
extern std::string ProgramName;

// Shared with the folder walk: a non-zero SizeStop or a change of SizeGeneration stops a
// walk; the two totals grow with every size query that may walk.
extern int32_t SizeStop;
extern int32_t SizeGeneration;
extern int32_t SizeFileTotal;
extern double SizeByteTotal;

// Puts the date settings in place under which the scheduler writes and reads moments:
// dates as yyyy-mm-dd, times in the user's regional format.
void UseSchedulerDateSettings();

// The first half of a pass: probes the backup application, keeps the refresh countdown
// and, when a refresh is due, rebuilds the scheduled-job list from the job files. True
// when a refresh without faults found no scheduled job: the autostart value is then
// removed and the scheduler is to end.
bool RefreshJobList();

// The schedule record's line in a job file, counted from 0.
inline constexpr int kScheduleLine = 22;

// Tells when the beginning of a job file, read piece by piece, holds the schedule record's
// whole line, so that the rest of the file need not be read. Each call scans only what was
// added since the one before.
class ScheduleLineScan {
 public:
  bool Complete(std::string_view head);

 private:
  size_t scanned_ = 0;
  int lineEnds_ = 0;
};

// Reads the content of the job file `file` as the refresh does: line 23 is the schedule
// record. True, with job filled, when the job is scheduled (do_schedule is "1"). Raises
// EListError when the content has fewer than 23 lines and the record parser's Exception
// when the record's braces do not balance.
bool ReadScheduleRecord(std::string_view content, const std::string& file, ScheduledJob& job);

// The second half of a pass: starts every due job once per scheduled moment, recording
// the moment in the last-run store before the start.
void RunDueJobs();

// Starts a command line; false with the reason when it cannot be started.
using Launcher = std::function<bool(const std::string& commandLine, std::string& reason)>;
// Replaces how due jobs are started (platform::StartCommand); an empty function restores it.
void SetLauncher(Launcher launcher);

// Unit start-up (program name emptied, last-run store and scheduled-job list created)
// and shutdown (releases the program name; the two lists go with the process).
void InitializeSchedMain();
void FinalizeSchedMain();
