// The scheduled-job list: the jobs folder's job files as a refresh reads them, and the
// refresh that rebuilds the list once a pass when one is due.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sched/LastRunStore.h"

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
  Millis written = 0;                    // when the job file was last written (local)
  mutable LastRunStore::Lookup lastRun;  // the job's line in the last-run store
  // Until the clock reads this, the due test can only find the job not due: set by a pass
  // that found it so, forgotten when the clock goes back.
  mutable Millis quietUntil = 0;
};

// The scheduled jobs, in the order of the jobs directory's listing; rebuilt by refreshes.
extern std::vector<ScheduledJob>* ScheduledJobs;
// Refreshing passes still due: 1 at start, 10 while the backup application runs.
extern int32_t RefreshCountdown;

// A day mask of fewer than this many characters names weekdays, Monday to Sunday; a longer
// one names the days of the month.
inline constexpr size_t kMonthMaskLength = 8;

// One job file of the jobs folder as a refresh reads it.
struct JobFile {
  std::string path;      // the path that opens it: by its 8.3 name where realName is set
  std::string realName;  // UTF-8, when the system's code page cannot spell its name
  bool read = false;       // its schedule record was read
  std::string fault;       // when not read: why, as the report names it after the file
  bool scheduled = false;  // do_schedule is "1"
  ScheduledJob job;        // the schedule record's values, when read
};

// Lists the jobs folder as a refresh does, in the listing's order, and reads the schedule
// record of every job file in it. A folder that other users can write, or that cannot be
// reached or listed (a link to a missing folder included), is not read: false, with the
// report in folderFault. Only a folder that is not there at all holds no job files.
bool ReadJobFiles(std::vector<JobFile>& files, std::string& folderFault);

// Why the jobs folder is not read because a user other than its owner and root may change
// it, as the report says it; empty when none may, or when it is not there.
std::string JobsDirFault();

// The report about a job file: "Job file PATH: FAULT".
std::string JobFileReport(const std::string& path, const std::string& fault);

// The first half of a pass: probes the backup application, keeps the refresh countdown
// and, when a refresh is due, rebuilds the scheduled-job list from the job files. True
// when a refresh without faults found no scheduled job: the autostart value is then
// removed and the scheduler is to end. A jobs folder that another user may change
// (JobsDirFault) leaves the list empty: the fault is reported and the autostart value
// naming this scheduler removed; the scheduler goes on.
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
// Raises EListError when the content has fewer than 23 lines, the record parser's
// Exception when the record's braces do not balance, and Exception when the command line
// holds a NUL byte.
bool ReadScheduleRecord(std::string_view content, const std::string& file, ScheduledJob& job);
