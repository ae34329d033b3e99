// Missed windows made up for the jobs the user lists in "catch_up.txt": the list, the rule
// that decides whether a job's latest missed window is made up, and the pass that makes it up.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>

#include "sched/JobList.h"
#include "sched/LastRunStore.h"

// The file in the program folder that lists the jobs whose missed windows are made up.
inline constexpr char kCatchUpFileName[] = "catch_up.txt";
// How long after the scheduler's start or the computer's wake a missed window is made up at
// the earliest, so that logon and wake-up are not burdened.
inline constexpr Millis kCatchUpDelayMillis = 60000;

// The jobs listed: one job file name per line as it stands in the jobs folder, trimmed and
// compared case-insensitively, or "*" for every job; empty lines and lines beginning with
// ';' are left out.
class CatchUpList {
 public:
  explicit CatchUpList(std::string_view text = {});
  // Whether the job file (a path; its name counts) is listed.
  bool Lists(const std::string& jobFile) const;
  bool Empty() const { return !all_ && names_.empty(); }

 private:
  bool all_ = false;
  std::set<std::string> names_;  // lower-cased
};

// Reads "catch_up.txt" of the program folder (programDir ends in the delimiter) as the
// program's own files are read: a file of another user, one that others may write, a link or
// a FIFO is not taken. No file is an empty list. False, with the report's text, when the
// file is there and is not taken: the list is then empty.
bool ReadCatchUpList(const std::string& programDir, CatchUpList& list, std::string& fault);

// What the rule makes of a listed job's latest missed window.
enum class CatchUpVerdict {
  kMakeUp,           // it is made up now
  kNoWindow,         // no window of the job has closed (none in the last year)
  kRan,              // the last-run store holds a run at that window or later
  kFileChanged,      // the job file was written after the window opened
  kNextWindowFirst,  // the job's next window has begun, or begins before the wait is over
  kWait,             // made up once the wait after start or wake is over
};

struct CatchUpDecision {
  CatchUpVerdict verdict = CatchUpVerdict::kNoWindow;
  Millis window = 0;      // the latest closed window's scheduled moment (local), when there is one
  Millis nextWindow = 0;  // the next window's opening (local); 0 when none within a year
  Millis wait = 0;        // kWait: how long until it is made up
};

// The rule. The window to make up is the latest one that has closed at `now` (local): the
// scheduled moment on a day the mask selects whose five minutes, capped at midnight, have
// passed; a window that a daylight-saving change skips wholly is none. It is made up when
// the store holds no run at that moment or later (a run on a later day than today counts as
// none, as the due rules count it; a stored text that cannot be read counts by its date, a
// run on the window's day or later counting as that window's), the job file was written
// (`fileWritten`, local) before that window opened, the next window has not begun, and
// kCatchUpDelayMillis have passed since the scheduler started or the computer woke
// (`sinceStartOrWake`).
CatchUpDecision DecideCatchUp(const ScheduledJob& job, const LastRunStore& store, Millis now,
                              Millis fileWritten, Millis sinceStartOrWake);

// The local moment of a time in seconds since 1970-01-01 UTC, by the local time zone.
Millis LocalMillisFromUnix(int64_t unixSeconds);

// The scheduler's part. BeginCatchUp marks the scheduler's start; RefreshCatchUp reads the
// list again (at every job list refresh; a file that is not taken is reported) and has the
// jobs looked at again. MakeUpMissedJobs, after the due test of a pass, notices a wake and,
// once per start, wake or refresh when the delay has passed, makes up the latest missed
// window of every listed job the rule allows: the store records the window's moment first
// (a store that cannot be saved is reported and the job not started), then the command starts
// in the program folder and the history records "job-made-up".
void BeginCatchUp();
void RefreshCatchUp();
void MakeUpMissedJobs();
// How long after now no pass has a missed window to make up (a day when none waits).
Millis CatchUpQuietFor();

// The clocks the scheduler reads to tell its start and a wake (platform::MonotonicMillis and
// platform::SuspendedMillis); empty functions restore them.
void SetCatchUpClocks(std::function<int64_t()> monotonic, std::function<int64_t()> suspended);
