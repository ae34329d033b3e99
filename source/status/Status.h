// The status command: what the scheduler of a program folder will run when, what it ran,
// and why a job will not run, found with the scheduler's own reading of the job files, its
// due rules and its last-run store, and shown as a table or as one JSON document.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "history/History.h"
#include "sched/LastRunStore.h"
#include "sched/DueRules.h"
#include "sched/JobList.h"
#include "platform/Launch.h"
#include "status/TableLayout.h"
#include "platform/Report.h"

// ---- Windows and days ------------------------------------------------------------------

// A change of the local clock: at the local time `from` the clock is set to `to` (later
// for the start of daylight saving, earlier for its end). Both are local times in Millis.
struct ClockChange {
  Millis from;
  Millis to;
};

// The local clock changes between two moments (seconds since 1970-01-01 UTC), found from
// the local time zone's rules.
std::vector<ClockChange> ClockChanges(int64_t fromUnix, int64_t toUnix);

// A window in which the scheduler starts a job.
struct Window {
  Millis opens;      // the local time at which the scheduler first starts the job in it: the
                     // scheduled moment, or the time the clock was set to when that was skipped
  Millis scheduled;  // the scheduled moment, which the start records
  Millis closes;     // five minutes after the scheduled moment, midnight at the latest
  Millis wait;       // how long from the search's start until the job starts, really
  bool openNow;      // it is open at the moment the search began
};

// The next windows of a job, or why it has none.
struct WindowSearch {
  std::vector<Window> windows;
  std::string never;  // when windows is empty: why
};

// The next `count` windows of a scheduled job from `now` (local time), given the clock
// changes still to come: follows the local clock as the passes will read it, stretch by
// stretch between changes, and finds the first moment of each window at which the due rules
// start the job, with the last run the store counts for that day or, after a window, the
// start recorded in it. A window that a change skips over wholly has none; one that comes
// round again after the clock goes back starts the job if it has not started yet.
WindowSearch NextWindows(const ScheduledJob& job, const LastRunStore& store, Millis now, int count,
                         const std::vector<ClockChange>& changes);

// What the scheduler makes of a stored last run at `now` (local time), where it does not
// count as it reads: one stored by a clock that ran ahead, or a text that cannot be read.
// Empty for every other run.
std::string LastRunNote(const LastRunStore::Run& run, Millis now);

// The short name of a day of the week ("Sun"), numbered as DayOfWeek numbers them: 1 for
// Sunday to 7 for Saturday.
const char* WeekdayName(int dayOfWeek);

// The days a day mask selects, in words (UTF-8): "every day", "Mon–Fri", "Sat Sun",
// "days 1, 15 of the month", "no day".
std::string DaysInWords(const std::string& days);
// The days for which a mask has no position, in the same words; empty when it has one
// for every day.
std::string MissingDays(const std::string& days);

// Warnings about the clock changes on the days a job runs: a scheduled time in the hour
// that is skipped (naming the date), or in the hour that comes twice.
std::vector<std::string> ClockChangeWarnings(const ScheduledJob& job,
                                             const std::vector<ClockChange>& changes);

// "Fri 2024-03-29", "Fri 2024-03-29 14:30" (seconds shown when not 0), "14:30",
// "2024-03-29T14:30:00", "in 3 h 20 min".
std::string DayText(Millis moment);
std::string MomentText(Millis moment);
std::string ClockText(Millis moment);
std::string IsoMoment(Millis moment);
std::string DurationText(Millis duration);
// How long something took: "42 s", "3 min 5 s", "2 h 10 min", "1 d 3 h".
std::string ElapsedText(Millis duration);
// How long ago: "14 min ago", "less than a minute ago", "2 d 3 h ago".
std::string AgoText(Millis duration);

// The local moment of a time given in seconds since 1970-01-01 UTC.
Millis LocalMoment(int64_t unixSeconds);

// Real time, as Millis of the same day count as local moments but on UTC's clock: a local
// moment less its offset. Stretches of time are measured on it, never on the local clock.
using RealMillis = Millis;
inline constexpr Millis kMinuteMillis = 60000;
inline RealMillis RealTime(Millis local, int utcOffsetMinutes) {
  return local - utcOffsetMinutes * kMinuteMillis;
}

// The local clock over a stretch of real time: the offset in force at its start and every
// change after it, so that local moments and real time convert both ways.
struct LocalClock {
  RealMillis from = 0;     // the stretch's start
  int fromOffset = 0;      // the offset in force then, in minutes (local = UTC + offset)
  std::vector<ClockChange> changes;  // the changes after `from`, in order

  // The offset in force at a moment of real time, in minutes.
  int OffsetAt(RealMillis at) const;
  // The stretches of real time [first, second) in which the local clock reads from `local`
  // to `localEnd`: none when a change skips them, two when a change brings them twice.
  std::vector<std::pair<RealMillis, RealMillis>> RealStretches(Millis local, Millis localEnd) const;
};

// A local moment in seconds since 1970-01-01 UTC, by the offset in force then.
int64_t UnixTimeOf(Millis local);

// The local clock of this machine from `fromUnix` to `toUnix` (seconds since 1970 UTC).
LocalClock LocalClockBetween(int64_t fromUnix, int64_t toUnix);

// A local moment with its offset, as ISO 8601: "2026-03-29T03:00:00+02:00".
std::string IsoMoment(Millis moment, int utcOffsetMinutes);

// ---- Texts -------------------------------------------------------------------------------

// A text the status shows: words of the system's, in its code page as the scheduler's
// files and reports hold them, followed by words of the status command's own in UTF-8
// (the days in words, for example). The two stay apart until the text is written out, so
// that only the system's words are converted, and only once. Every other text of the
// report is the system's, except daysInWords.
struct StatusText {
  StatusText(std::string system, std::string own = {})
      : system(std::move(system)), own(std::move(own)) {}
  StatusText(const char* system) : system(system) {}
  std::string system;
  std::string own;
};

// A text as the outputs write it: UTF-8, the system's words converted from its code page.
// The one place where a text leaves the program's code page.
std::string OutputText(const StatusText& text);

// ---- The run history -------------------------------------------------------------------

// One start of a job as the history records it, and how it ended. Moments are local, each
// with the offset its line gave.
struct RunOutcome {
  std::string jobFile;
  std::string commandLine;
  Millis scheduled = 0;
  Millis started = 0;              // the start, or the attempt that failed
  int startedOffset = 0;
  Millis ended = 0;                // when it ended, where known
  int endedOffset = 0;
  int exitCode = 0;
  int signal = 0;                  // the signal that ended it; 0 when it exited
  bool running = false;            // no end is recorded, and the scheduler that started it
                                   // still runs
  bool runningAtSchedulerEnd = false;  // the scheduler ended while it ran
  bool endNotRecorded = false;     // the scheduler that started it stopped without a word
  Millis schedulerStopped = 0;     // then: the moment of that scheduler's last line
  int schedulerStoppedOffset = 0;
  bool inFuture = false;           // its line is dated later than now: the clock ran ahead
  std::string startFailure;        // why it could not be started
  bool madeUp = false;             // the start made up a missed window ("job-made-up")

  // It could not be started, exited with another code than 0, or a signal ended it.
  bool Failed() const;
};

// A window of the last days in which a job was due and not started.
struct MissedWindow {
  Millis opens;
  int opensOffset = 0;
  std::string reason;
  bool madeUp = false;  // started later for this window, as "catch_up.txt" asks
  Millis madeUpAt = 0;  // then: that start
  int madeUpOffset = 0;
};

// Every start and failed start the history holds, oldest first, each with its outcome, as
// seen at `now` (real time) while a scheduler of the program folder runs or not.
std::vector<RunOutcome> RunOutcomes(const std::vector<HistoryEntry>& history, RealMillis now,
                                    bool schedulerRunning);

// An outcome in words at `now` (real time): "exit 0 after 42 s", "ended by signal 9 after
// 3 s", "still running, started 14 min ago", "end not recorded (the scheduler stopped at
// MOMENT)", "could not be started: REASON".
std::string OutcomeText(const RunOutcome& outcome, RealMillis now);

// ---- The facts -------------------------------------------------------------------------

// One job file and what will become of it.
struct JobStatus {
  JobFile file;             // as the scheduler's refresh reads it
  StatusText name{""};      // the file's name: its real one where the code page lacks it
  std::string daysInWords;  // UTF-8
  bool hasLastRun = false;
  std::string lastRunText;    // the last-run text of its line in "ovsched.dat"
  bool lastRunReadable = false;
  Millis lastRun = 0;         // when readable, its moment (LastRunStore::kNoRun for no text)
  bool lastRunLater = false;  // that run lies on a later day: it counts as none
  std::string lastRunNote;    // how the scheduler counts that run, where not as it reads
  platform::CommandCheck command;
  WindowSearch next;  // for a scheduled job the scheduler reads
  bool runs = false;  // its next window will start its command
  std::string never;  // why it will not
  std::vector<StatusText> problems;
  std::vector<std::string> warnings;
  bool hasOutcome = false;  // the history holds a start of it
  RunOutcome outcome;       // its last start
  std::vector<MissedWindow> missed;
  bool catchUp = false;     // listed in "catch_up.txt": a missed window is made up
  std::string catchUpNext;  // for a listed job whose latest window the store holds no run
                            // of: when it is made up, or why not
};

// Everything the status command reports about one program folder.
struct StatusReport {
  std::string programDir;
  std::string jobsDir;
  bool jobsDirExists = false;
  Millis now = 0;
  int utcOffsetMinutes = 0;  // of now
  LocalClock clock;          // from the first day whose windows are looked at
  bool schedulerRunning = false;
  bool otherSchedulerRunning = false;  // not this folder's: a scheduler of another folder runs
  bool backupAppRunning = false;
  platform::ReportReach reports;          // how the scheduler's reports reach the desktop
  bool autostartRegistered = false;
  std::string autostartPath;              // the executable the autostart value names
  std::string autostartLocation;          // where the value was found
  bool autostartNamesScheduler = false;   // it names the scheduler in programDir
  std::string autostartUnsafe;            // why another user could replace what it names
  std::string schedulerPath;              // that scheduler: programDir + its file name
  std::vector<ClockChange> clockChanges;  // in the twelve months ahead
  std::vector<StatusText> problems;       // faults of the folder, not of one job
  std::vector<JobStatus> jobs;            // in the order the scheduler lists them
  int windowCount = 1;
  int historyDays = 7;  // the days back in which missed windows are looked for

  RealMillis NowReal() const { return RealTime(now, utcOffsetMinutes); }
  // 0 when every scheduled job can run, 1 when some job has a problem.
  int ExitCode() const;
};

// Gathers the report on the program folder (ending in the delimiter) at `now` (local time),
// with `windowCount` windows per job. Sets the program's names (ProgramDir, JobsDir, ...)
// and the skip-path set for that folder, and the scheduler's date settings; writes nothing.
StatusReport CollectStatus(const std::string& programDir, Millis now, int windowCount,
                           int historyDays = 7);

// Adds to every job of the report what the history tells: its last start and how it ended
// (a failed one is a problem of the job), and the windows of the last `days` days, and of
// today up to now, in which it was due but not started, each with the reason: "the
// scheduler was not running", "the job had a problem: REPORT" or "not started although the
// scheduler ran". Only windows after the history's first line and after the job file was
// last written count; a missed latest window is a problem of the job. A job file written
// after the running scheduler last read its jobs is warned about.
void AddHistory(StatusReport& report, const std::vector<HistoryEntry>& history, int days);

// The recorded starts and their outcomes, newest first; of the one job file named `job`
// (its file name) when it is not empty. Laid out for a terminal of `width` columns.
std::string HistoryTable(const std::vector<HistoryEntry>& history, const std::string& job,
                         RealMillis now, bool schedulerRunning,
                         size_t width = kUnlimitedWidth);

// The report as an aligned table for people, laid out for a terminal of `width` columns,
// and as one JSON document; both UTF-8.
std::string StatusTable(const StatusReport& report, size_t width = kUnlimitedWidth);
std::string StatusJson(const StatusReport& report);

// Whether two job file names name the same file: letter case aside on Windows, whose file
// names are compared so, exactly on Linux.
bool SameJobName(std::string_view a, std::string_view b);
// The job file among `names` that a user's `given` name names: the name as it is, or with
// ".ovj" added; the exact letters first, then (Windows) letter case aside. Empty when none.
std::string FindJobName(std::string_view given, const std::vector<std::string>& names);

// The command: its arguments (without the program's name), the path of its executable, the
// version, and the width of the terminal its output goes to (kUnlimitedWidth for a file or
// pipe: lines are not wrapped). Writes to out and err and returns the exit code: 0 when
// every scheduled job can run, 1 when some job has a problem, 2 on a usage error.
int StatusMain(const std::vector<std::string>& args, const std::string& exePath,
               const std::string& version, std::string& out, std::string& err,
               size_t width = kUnlimitedWidth);
