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

// One job file of the jobs folder as a refresh reads it.
struct JobFile {
  std::string path;
  bool read = false;       // its schedule record was read
  std::string fault;       // when not read: why, as the report names it after the file
  bool scheduled = false;  // do_schedule is "1"
  ScheduledJob job;        // the schedule record's values, when read
};

// Lists the jobs folder as a refresh does, in the listing's order, and reads the schedule
// record of every job file in it. A folder that other users can write, or that cannot be
// listed, is not read: false, with the report in folderFault. A missing folder holds no
// job files.
bool ReadJobFiles(std::vector<JobFile>& files, std::string& folderFault);

// The report about a job file: "Job file PATH: FAULT".
std::string JobFileReport(const std::string& path, const std::string& fault);
// The report about a job whose command line could not be started.
std::string StartFailureReport(const ScheduledJob& job, const std::string& reason);

// What the due test makes of a job at one moment.
enum class DueResult { kDue, kNotDue, kFault };

// The due rules of one job at `clock` (a local date and time) given its last run: due on
// a day its mask selects, inside the five minutes after its time, when the last run is
// earlier than that day's scheduled moment. kFault, with the report's text after the
// file, when the mask has no position for the day or the time cannot be read.
DueResult TestDue(const ScheduledJob& job, Millis clock, Millis lastRun, std::string& fault);

// The last run the due test counts for a job on the day `today` (a local date at 00:00),
// found through the job's remembered lookup, which belongs to this store:
// LastRunStore::kNoRun when the store has none, or has one on a later day (left by a clock
// that ran ahead). False, with the report's text after the file, when the stored text
// cannot be read.
bool CountedLastRun(const LastRunStore& store, const ScheduledJob& job, Millis today,
                    Millis& lastRun, std::string& fault);

// A day mask of fewer than this many characters names weekdays, Monday to Sunday; a longer
// one names the days of the month.
inline constexpr size_t kMonthMaskLength = 8;

// Milliseconds in a day, and how long after its scheduled time a job may still start.
inline constexpr Millis kDayMillis = 86400000;
inline constexpr Millis kDueWindowMillis = 5 * 60000;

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
// record, whose values fill job. True when the job is scheduled (do_schedule is "1").
// Raises EListError when the content has fewer than 23 lines and the record parser's
// Exception when the record's braces do not balance.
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
