// What ovstatus tells from the run history, checked against what really happened: a table
// of histories (crashes, sleep, daylight saving in two zones, a rotated file, a clock that
// ran ahead) and the answer each must give.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "status/Status.h"
#include "support/SchedTestUtil.h"
#include "rtl/Text.h"

namespace {

// Parses local wall-clock text and carries no offset of its own. The UTC offset that gives such a
// moment its real time is stored beside it, in utcOffsetMinutes of an entry or of the report.
Millis At(const std::string& text) {
  return ToMillis(StrToDateTime(text));
}

// Builds one history line for the tests that need no time zone: utcOffsetMinutes is left at its
// default. The trailing defaults suit scheduler lines, which have no job, so a scheduler start
// passes two empty strings to reach the process number.
HistoryEntry Event(HistoryEvent event, const std::string& at, const std::string& jobFile = "",
                   const std::string& scheduled = "", int64_t pid = 0, int code = 0,
                   const std::string& text = "") {
  HistoryEntry entry;
  entry.event = event;
  entry.at = At(at);
  entry.jobFile = jobFile;
  // Derived from the job file, so a.ovj gives "backup a.ovj", the same text the missed-window test
  // sets as the job's command. A line without a job file gets no command line and so cannot pass
  // for a start of that job.
  entry.commandLine = jobFile.empty() ? "" : "backup " + jobFile;
  // 0 stands for no scheduled moment, and the check keeps an empty string away from the date
  // parser.
  entry.scheduled = scheduled.empty() ? 0 : At(scheduled);
  entry.pid = pid;
  entry.code = code;
  entry.text = text;
  return entry;
}

// The history with the signs of life a running scheduler writes: a line at least every ten
// minutes from each start to its end.
std::vector<HistoryEntry> WithSignsOfLife(const std::vector<HistoryEntry>& history) {
  std::vector<HistoryEntry> lines;
  for (size_t i = 0; i < history.size(); ++i) {
    lines.push_back(history[i]);
    // Nothing is added after a scheduler's end, because the gap that follows must look like a
    // stopped scheduler. The last line gets none either, having no successor to bound the loop
    // below, so a history that breaks off stays broken off.
    if (history[i].event == HistoryEvent::kSchedulerEnded || i + 1 == history.size()) continue;
    // The first sign comes one interval after the line itself, and the bound is strict: where a
    // step would land exactly on the next line, that line already serves as the sign of life. From
    // 12:00 to 09:55 the next day this adds 12:10, 12:20 and so on up to 09:50.
    for (Millis at = history[i].at + kAliveIntervalMillis; at < history[i + 1].at;
         at += kAliveIntervalMillis) {
      HistoryEntry alive;
      alive.event = HistoryEvent::kAlive;
      alive.at = at;
      // The added line takes the offset of the line it follows, so both count on the same clock.
      alive.utcOffsetMinutes = history[i].utcOffsetMinutes;
      lines.push_back(alive);
    }
  }
  return lines;
}

// Feeds one short history per case to AddHistory and checks the last start's outcome in words,
// whether it counts as a failure, and whether the job then has a problem. An end that was not
// recorded is not a failure; a non-zero exit, a signal and a failed start are.
TEST(StatusHistoryTest, TheLastStartOfEachJobAndHowItEnded) {
  ScopedSettings settings;
  using E = HistoryEvent;
  // Ages in the expected texts count back from this noon: a start at 11:46 is 14 min ago, one at
  // 09:00 is 3 h ago.
  const std::string now = "2003-01-27 12:00:00";
  struct Case {
    const char* what;
    std::vector<HistoryEntry> history;
    std::string outcome;
    bool failed;
    bool schedulerRunning = false;
  };
  // The scheduled moment shared by the starts on the 27th, even where the start is at 09:00 or
  // 11:46. The durations come from the moments of the lines instead: 10:00:01 to 10:00:43 is 42 s,
  // whatever was scheduled.
  const std::string s = "2003-01-27 10:00:00";
  // An end belongs to a start when job and process number agree and no new scheduler run lies
  // between. So b.ovj's exit with number 40 is passed over and the signal at 11:00:01 ends the
  // job, 1 h after 10:00:01. When a new run begins first, the old one is taken to have stopped at
  // its last line: 10:10:01 with the sign of life, or 10:00:01 when the job's start was the last
  // thing written.
  const Case cases[] = {
      {"exit 0",
       {Event(E::kJobStarted, "2003-01-27 10:00:01", "a.ovj", s, 40),
        Event(E::kJobExited, "2003-01-27 10:00:43", "a.ovj", s, 40, 0)},
       "exit 0 after 42 s",
       false},
      {"exit 2, after an earlier start that ended well",
       {Event(E::kJobStarted, "2003-01-26 10:00:01", "a.ovj", "2003-01-26 10:00:00", 30),
        Event(E::kJobExited, "2003-01-26 10:00:02", "a.ovj", "2003-01-26 10:00:00", 30, 0),
        Event(E::kJobStarted, "2003-01-27 10:00:01", "a.ovj", s, 40),
        Event(E::kJobExited, "2003-01-27 10:03:06", "a.ovj", s, 40, 2)},
       "exit 2 after 3 min 5 s",
       true},
      {"a signal, with another job's end of the same process number between",
       {Event(E::kJobStarted, "2003-01-27 10:00:01", "a.ovj", s, 40),
        Event(E::kJobExited, "2003-01-27 10:00:02", "b.ovj", s, 40, 1),
        Event(E::kJobSignalled, "2003-01-27 11:00:01", "a.ovj", s, 40, 9)},
       "ended by signal 9 after 1 h",
       true},
      {"no end yet, and the scheduler that started it still runs",
       {Event(E::kSchedulerStarted, "2003-01-27 11:45:00", "", "", 7),
        Event(E::kJobStarted, "2003-01-27 11:46:00", "a.ovj", s, 40)},
       "still running, started 14 min ago",
       false,
       true},
      {"no end, and the scheduler that started it stopped without a word",
       {Event(E::kSchedulerStarted, "2003-01-27 09:00:00", "", "", 7),
        Event(E::kJobStarted, "2003-01-27 10:00:01", "a.ovj", s, 40),
        Event(E::kAlive, "2003-01-27 10:10:01"),
        Event(E::kSchedulerStarted, "2003-01-27 11:00:00", "", "", 8)},
       "end not recorded (the scheduler stopped at Mon 2003-01-27 10:10:01)",
       false,
       true},
      {"its end in a later run of the scheduler belongs to another process",
       {Event(E::kSchedulerStarted, "2003-01-27 09:00:00", "", "", 7),
        Event(E::kJobStarted, "2003-01-27 10:00:01", "a.ovj", s, 40),
        Event(E::kSchedulerStarted, "2003-01-27 11:00:00", "", "", 8),
        Event(E::kJobExited, "2003-01-27 11:00:02", "a.ovj", s, 40, 3)},
       "end not recorded (the scheduler stopped at Mon 2003-01-27 10:00:01)",
       false},
      {"the scheduler ended while it ran",
       {Event(E::kJobStarted, "2003-01-27 09:00:00", "a.ovj", s, 40),
        Event(E::kJobRunning, "2003-01-27 09:30:00", "a.ovj", s, 40)},
       "running when the scheduler ended, started 3 h ago",
       false},
      {"could not be started",
       {Event(E::kJobStartFailed, "2003-01-27 10:00:01", "a.ovj", s, 0, 0,
              "No such file or directory")},
       "could not be started: No such file or directory",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StatusReport report;
    report.now = At(now);
    report.schedulerRunning = c.schedulerRunning;
    // The checks below read the results through this reference, so it has to stay good across
    // AddHistory; no further job is added to the report after it is taken.
    JobStatus& status = report.jobs.emplace_back();
    // The path must equal the jobFile of the history lines, since that is how the a.ovj lines are
    // told from those of b.ovj.
    status.file.path = "a.ovj";
    AddHistory(report, c.history, 7);
    // The outcome has a meaning only when this flag is set, so the test stops here instead of
    // comparing an unset one. That also ends the remaining cases.
    ASSERT_TRUE(status.hasOutcome);
    EXPECT_EQ(OutcomeText(status.outcome, report.NowReal()), c.outcome);
    EXPECT_EQ(status.outcome.Failed(), c.failed);
    // A failed last start must give exactly one problem, not one for each failed line; other
    // outcomes give none.
    EXPECT_EQ(status.problems.size(), c.failed ? 1u : 0u);
  }
}

// Each missed window of the job as "Mon 2003-02-03 10:00 REASON".
std::vector<std::string> MissedTexts(const JobStatus& job) {
  // Keeps the order of job.missed, so the comparisons also check that windows come oldest first. A
  // window made up later still shows its reason and gains a suffix such as ", made up at Mon
  // 2003-01-27 12:01".
  std::vector<std::string> texts;
  for (const MissedWindow& window : job.missed)
    texts.push_back(MomentText(window.opens) + " " + window.reason +
                    (window.madeUp ? ", made up at " + MomentText(window.madeUpAt) : ""));
  return texts;
}

// Judges a week of windows for one weekday job, with a different reason on each missed day, then
// looks at the same history again from a later day with a shorter span. The answer depends on both
// the lines of the history and the days looked back.
TEST(StatusHistoryTest, MissedWindowsAndWhy) {
  ScopedSettings settings;
  using E = HistoryEvent;
  // Weekdays at 10:00; 2003-01-27 is a Monday, looked at on Saturday 2003-02-01.
  StatusReport report;
  // Seven days back from here reaches 2003-01-25, before the first line of the history, so it is
  // the history's own beginning that limits what can be judged.
  report.now = At("2003-02-01 09:00:00");
  JobStatus& status = report.jobs.emplace_back();
  status.file.path = "a.ovj";
  // The job must count as read and scheduled for its windows to be looked at; the test sets this
  // by hand because no a.ovj exists on disk.
  status.file.read = status.file.scheduled = true;
  // Seven digits from Monday to Sunday, so the last two zeros leave the weekend without windows.
  status.file.job = ReadJob("1111100", "10:00:00");
  status.file.job.cmd = "backup a.ovj";
  // Thursday's report has no jobFile, so it can be tied to the job only by the path inside its
  // text. Friday's names b.ovj and must not become the reason for a.ovj. Friday's last line is at
  // 09:51, and the ten minutes it vouches for reach 10:01, just past the 10:00 window, which is
  // why the scheduler counts as running then.
  const std::vector<HistoryEntry> history = {
      // Monday the history begins at noon: that window is not judged.
      Event(E::kSchedulerStarted, "2003-01-27 12:00:00", "", "", 7),
      // Tuesday it ran and started the job.
      Event(E::kAlive, "2003-01-28 09:55:00"),
      Event(E::kJobStarted, "2003-01-28 10:00:01", "a.ovj", "2003-01-28 10:00:00", 8),
      Event(E::kJobExited, "2003-01-28 10:00:05", "a.ovj", "2003-01-28 10:00:00", 8, 0),
      Event(E::kSchedulerEnded, "2003-01-28 18:00:00"),
      // Wednesday it was not running. Thursday it ran, but the job file had a fault,
      // reported once in the morning.
      Event(E::kSchedulerStarted, "2003-01-30 08:00:00", "", "", 9),
      Event(E::kReport, "2003-01-30 08:00:01", "", "", 0, 0,
            "Job file a.ovj: List index out of bounds (3)"),
      Event(E::kSchedulerEnded, "2003-01-30 17:00:00"),
      // Friday it ran until the machine went down, with no start and no report.
      Event(E::kSchedulerStarted, "2003-01-31 09:50:00", "", "", 10),
      Event(E::kReport, "2003-01-31 09:51:00", "", "", 0, 0, "Job file b.ovj: fault"),
  };
  AddHistory(report, WithSignsOfLife(history), 7);
  EXPECT_EQ(MissedTexts(status), (std::vector<std::string>{
                        "Wed 2003-01-29 10:00 the scheduler was not running",
                        "Thu 2003-01-30 10:00 the job had a problem: Job file a.ovj: List "
                        "index out of bounds (3)",
                        "Fri 2003-01-31 10:00 not started although the scheduler ran",
                    }));

  // Seen a few days on, with two days back: Friday's window lies before them.
  StatusReport later = report;
  // The copy brings along the windows found by the first call; without clearing them the second
  // comparison would not show what the second call finds.
  later.jobs.front().missed.clear();
  // Two days back from Tuesday 11:00 is Sunday 2003-02-02 11:00. Monday's and Tuesday's windows
  // lie inside that span, long after the last sign of life on 2003-01-31.
  later.now = At("2003-02-04 11:00:00");
  AddHistory(later, WithSignsOfLife(history), 2);
  EXPECT_EQ(MissedTexts(later.jobs.front()), (std::vector<std::string>{
                        "Mon 2003-02-03 10:00 the scheduler was not running",
                        "Tue 2003-02-04 10:00 the scheduler was not running",
                    }));
}

// ---- A table of histories and the true answer of each ------------------------------------

const char kJobPath[] = "/p/Backup Jobs/a.ovj";

// Lines of a history, at local moments with their offsets (minutes east of UTC).
struct Lines {
  std::vector<HistoryEntry> lines;
  // Applies to the lines added from now on; those already in the list keep the offset they were
  // given.
  int offset = 0;

  // Call it before the lines it is meant for. A history that crosses a clock change calls it once
  // on each side, as in .In(60) before 02:00 and .In(120) after 03:00 on 29 March.
  Lines& In(int minutes) {
    offset = minutes;
    return *this;
  }
  // The one place where lines enter the list: the other builders go through it and then fill in
  // the rest through lines.back(), so they all get the current offset.
  Lines& Add(HistoryEvent event, const std::string& at, int64_t pid = 0) {
    HistoryEntry entry;
    entry.event = event;
    entry.at = At(at);
    entry.utcOffsetMinutes = offset;
    entry.pid = pid;
    lines.push_back(entry);
    return *this;
  }
  // The process number 7 is fixed, so two runs in one history are told apart by their start lines
  // and not by their numbers.
  Lines& Started(const std::string& at) { return Add(HistoryEvent::kSchedulerStarted, at, 7); }
  Lines& Ended(const std::string& at) { return Add(HistoryEvent::kSchedulerEnded, at); }
  // A sign of life every ten minutes from `from` to `to`, both included.
  Lines& Alive(const std::string& from, const std::string& to) {
    // Steps in local time under a single offset, so a span over a clock change has to be split in
    // two calls with In between. From 08:10 to 09:50 it adds 11 lines; equal ends add one.
    for (Millis at = At(from); at <= At(to); at += kAliveIntervalMillis) {
      Add(HistoryEvent::kAlive, from);
      // Add has parsed `from` again for each line, so the stepped moment must replace it here, or
      // the whole span would collapse onto its first moment.
      lines.back().at = at;
    }
    return *this;
  }
  // The defaults describe the job under test, whose path holds a blank. A case overrides file and
  // command to play another job that runs the same command.
  Lines& Job(HistoryEvent event, const std::string& at, const std::string& scheduled,
             int64_t pid = 0, int code = 0, const std::string& file = kJobPath,
             const std::string& command = std::string("backup ") + kJobPath) {
    Add(event, at, pid);
    HistoryEntry& entry = lines.back();
    entry.scheduled = At(scheduled);
    entry.jobFile = file;
    entry.commandLine = command;
    entry.code = code;
    // A failed start carries the system's message, which the expected reason repeats after "the
    // job had a problem: ".
    if (event == HistoryEvent::kJobStartFailed) entry.text = "No such file or directory";
    return *this;
  }
  Lines& Report(const std::string& at, const std::string& text, const std::string& file) {
    Add(HistoryEvent::kReport, at);
    lines.back().text = text;
    lines.back().jobFile = file;
    return *this;
  }
};

// Central European time in 2026: forward from 02:00 to 03:00 on 29 March, back from 03:00
// to 02:00 on 25 October. New York: forward on 8 March, back from 02:00 to 01:00 on
// 1 November.
LocalClock Zone(const std::string& before, int offset, const std::string& from,
                const std::string& to) {
  // A clock is a real starting moment, the offset valid there, and the changes that follow as
  // pairs of local time before and after. The pair 02:00 to 03:00 moves the offset from 60 to 120;
  // 02:00 to 01:00 moves it from -240 to -300.
  LocalClock clock;
  clock.from = RealTime(At(before), offset);
  clock.fromOffset = offset;
  clock.changes.push_back({At(from), At(to)});
  return clock;
}

// The cases fill this by position, so a new field belongs at the end with a default. A case that
// needs a zone has to spell out problem, schedulerRunning and time as well.
struct HistoryCase {
  const char* what;
  Lines history;
  const char* now;
  std::vector<std::string> missed;  // "Mon 2003-01-27 10:00 REASON", oldest first
  std::string outcome;              // the last start's outcome in words; empty for none
  bool problem = false;             // the job has a problem: its latest window was missed
  bool schedulerRunning = false;    // a scheduler of the program folder runs now
  const char* time = "10:00:00";    // the job's time, every day
  // The offset in force at `now`, not at the clock's start: a case after the March change has 120
  // here although its clock begins with 60.
  int nowOffset = 0;
  LocalClock clock = {};
};

// Runs a daily job against each history and checks three answers together: the missed windows with
// reasons, the last start's outcome, and whether there is a problem now. They can differ: a start
// that failed on the 27th stays in the list, yet is no problem once the 28th went well.
TEST(StatusHistoryTest, EachHistoryGivesTheTrueAnswer) {
  ScopedSettings settings;
  using E = HistoryEvent;
  // The two halves enclose the silent span, from the last line before it to the first one after.
  // With signs at 09:50 and then 12:00 the reason names exactly these two moments.
  const std::string kSilence = "the scheduler was not running (it wrote nothing from ";
  const std::string kSlept = ": the computer slept or the scheduler was stopped)";
  // Durations have to be counted in real time here. Ten minutes after 01:55 at offset 60 is 03:05
  // at offset 120, so a window at 03:00 is still covered; plain local arithmetic would stop at
  // 02:05.
  const LocalClock cet =
      Zone("2026-03-01 00:00:00", 60, "2026-03-29 02:00:00", "2026-03-29 03:00:00");
  // 01:30 comes twice on 1 November, at 05:30 UTC with offset -240 and at 06:30 UTC with -300.
  // Both passes make one window: missed once if nothing ran, and met by a start in the second
  // pass.
  const LocalClock newYork =
      Zone("2026-10-20 00:00:00", -240, "2026-11-01 02:00:00", "2026-11-01 01:00:00");
  // In the case of the run's last line, 09:58 would vouch for the time up to 10:08, but a new run
  // starts at 09:59 and ends at 09:59:30, so nobody was running at 10:00. In the case of the
  // future lines, the sign of life dated 2003-02-10 stands first in the list, out of order, and
  // must neither widen nor hide the span that is judged.
  const std::vector<HistoryCase> cases = {
      {"a start that failed is a missed window, also after a later start succeeded",
       Lines()
           .Started("2003-01-27 08:00:00")
           .Alive("2003-01-27 08:10:00", "2003-01-27 09:50:00")
           .Job(E::kJobStartFailed, "2003-01-27 10:00:01", "2003-01-27 10:00:00")
           .Alive("2003-01-27 10:10:00", "2003-01-28 09:50:00")
           .Job(E::kJobStarted, "2003-01-28 10:00:01", "2003-01-28 10:00:00", 41)
           .Job(E::kJobExited, "2003-01-28 10:00:43", "2003-01-28 10:00:00", 41, 0),
       "2003-01-28 10:06:00",
       {"Mon 2003-01-27 10:00 the job had a problem: No such file or directory"},
       "exit 0 after 42 s"},
      {"a window missed while the computer slept and made up after the wake is no problem",
       Lines()
           .Started("2003-01-27 08:00:00")
           .Alive("2003-01-27 08:10:00", "2003-01-27 09:50:00")
           .Alive("2003-01-27 12:00:00", "2003-01-27 12:00:00")
           .Job(E::kJobMadeUp, "2003-01-27 12:01:00", "2003-01-27 10:00:00", 41)
           .Job(E::kJobExited, "2003-01-27 12:01:42", "2003-01-27 10:00:00", 41, 0)
           .Alive("2003-01-27 12:10:00", "2003-01-27 13:00:00"),
       "2003-01-27 13:00:00",
       {"Mon 2003-01-27 10:00 " + kSilence + "Mon 2003-01-27 09:50 to Mon 2003-01-27 12:00" +
        kSlept + ", made up at Mon 2003-01-27 12:01"},
       "exit 0 after 42 s",
       false,
       true},
      {"a history whose start rotated away covers its window",
       Lines().Alive("2003-01-27 09:00:00", "2003-01-27 11:00:00"),
       "2003-01-27 11:00:00",
       {"Mon 2003-01-27 10:00 not started although the scheduler ran"},
       "",
       true},
      {"the ten minutes after a run's last line end at the next start",
       Lines()
           .Started("2003-01-27 09:00:00")
           .Alive("2003-01-27 09:10:00", "2003-01-27 09:50:00")
           .Report("2003-01-27 09:58:00", "Job file /p/Backup Jobs/b.ovj: fault",
                   "/p/Backup Jobs/b.ovj")
           .Started("2003-01-27 09:59:00")
           .Ended("2003-01-27 09:59:30")
           .Started("2003-01-27 11:00:00"),
       "2003-01-27 11:00:00",
       {"Mon 2003-01-27 10:00 the scheduler was not running"},
       "",
       true},
      {"a silence inside one run: the computer slept",
       Lines()
           .Started("2003-01-27 08:00:00")
           .Alive("2003-01-27 08:10:00", "2003-01-27 09:50:00")
           .Alive("2003-01-27 12:00:00", "2003-01-27 12:10:00"),
       "2003-01-27 12:10:00",
       {"Mon 2003-01-27 10:00 " + kSilence + "Mon 2003-01-27 09:50 to Mon 2003-01-27 12:00" +
        kSlept},
       "",
       true},
      {"the reports of a.ovj.ovj are not those of a.ovj",
       Lines()
           .Started("2003-01-27 09:00:00")
           .Report("2003-01-27 09:00:01", "Job file /p/Backup Jobs/a.ovj.ovj: fault", "")
           .Report("2003-01-27 09:00:01", "Job file /p/Backup Jobs/a.ovj.ovj: fault",
                   "/p/Backup Jobs/a.ovj.ovj")
           .Alive("2003-01-27 09:10:00", "2003-01-27 11:00:00"),
       "2003-01-27 11:00:00",
       {"Mon 2003-01-27 10:00 not started although the scheduler ran"},
       "",
       true},
      {"a report about the job file names the problem",
       Lines()
           .Started("2003-01-27 09:00:00")
           .Report("2003-01-27 09:00:01", "Cannot read it", kJobPath)
           .Alive("2003-01-27 09:10:00", "2003-01-27 11:00:00"),
       "2003-01-27 11:00:00",
       {"Mon 2003-01-27 10:00 the job had a problem: Cannot read it"},
       "",
       true},
      {"a start of another job with the same command line, in other letters, counts",
       Lines()
           .Started("2003-01-27 09:00:00")
           .Alive("2003-01-27 09:10:00", "2003-01-27 09:50:00")
           .Job(E::kJobStarted, "2003-01-27 10:00:01", "2003-01-27 10:00:00", 41, 0,
                "/p/Backup Jobs/b.ovj", "BACKUP /P/BACKUP JOBS/A.OVJ")
           .Alive("2003-01-27 10:10:00", "2003-01-27 11:00:00"),
       "2003-01-27 11:00:00",
       {}},
      {"lines dated in the future hide no window and are not a minute ago",
       Lines()
           .Alive("2003-02-10 09:00:00", "2003-02-10 09:00:00")
           .Started("2003-01-27 09:00:00")
           .Alive("2003-01-27 09:10:00", "2003-01-27 11:00:00")
           .Job(E::kJobStarted, "2003-02-10 10:00:01", "2003-02-10 10:00:00", 41),
       "2003-01-27 11:00:00",
       {"Mon 2003-01-27 10:00 not started although the scheduler ran"},
       "still running, started (dated Mon 2003-02-10 10:00:01, later than now: the clock ran "
       "ahead)",
       true,
       true},
      {"killed while its job ran: the end is not recorded, not still running",
       Lines()
           .Started("2003-01-27 09:00:00")
           .Alive("2003-01-27 09:10:00", "2003-01-27 09:50:00")
           .Job(E::kJobStarted, "2003-01-27 10:00:01", "2003-01-27 10:00:00", 41)
           .Alive("2003-01-27 10:10:01", "2003-01-27 10:30:01")
           .Started("2003-01-27 11:00:00"),
       "2003-01-27 11:00:00",
       {},
       "end not recorded (the scheduler stopped at Mon 2003-01-27 10:30:01)",
       false,
       true},
      {"the ten minutes after 01:55 CET end at 03:05 CEST",
       Lines()
           .In(60)
           .Started("2026-03-29 01:00:00")
           .Alive("2026-03-29 01:10:00", "2026-03-29 01:50:00")
           .Add(E::kAlive, "2026-03-29 01:55:00")
           .In(120)
           .Started("2026-03-29 03:20:00"),
       "2026-03-29 03:20:00",
       {"Sun 2026-03-29 03:00 not started although the scheduler ran"},
       "",
       true,
       false,
       "03:00:00",
       120,
       cet},
      {"a time the change to summer time skips is no window that day",
       Lines()
           .In(60)
           .Started("2026-03-28 01:00:00")
           .Alive("2026-03-28 01:10:00", "2026-03-28 02:20:00")
           .Job(E::kJobStarted, "2026-03-28 02:30:01", "2026-03-28 02:30:00", 41)
           .Job(E::kJobExited, "2026-03-28 02:30:02", "2026-03-28 02:30:00", 41, 0)
           .Alive("2026-03-28 02:40:00", "2026-03-29 01:50:00")
           .In(120)
           .Alive("2026-03-29 03:00:00", "2026-03-30 02:20:00")
           .Job(E::kJobStarted, "2026-03-30 02:30:01", "2026-03-30 02:30:00", 42)
           .Job(E::kJobExited, "2026-03-30 02:30:03", "2026-03-30 02:30:00", 42, 0),
       "2026-03-30 02:40:00",
       {},
       "exit 0 after 2 s",
       false,
       false,
       "02:30:00",
       120,
       cet},
      {"an hour that comes twice is one window, missed once (New York)",
       Lines().In(-240).Started("2026-10-31 12:00:00").Ended("2026-10-31 12:01:00"),
       "2026-11-01 09:00:00",
       {"Sun 2026-11-01 01:30 the scheduler was not running"},
       "",
       true,
       false,
       "01:30:00",
       -300,
       newYork},
      {"an hour that comes twice: a start in its second pass is the window's (New York)",
       Lines()
           .In(-300)
           .Started("2026-11-01 01:10:00")
           .Alive("2026-11-01 01:20:00", "2026-11-01 01:20:00")
           .Job(E::kJobStarted, "2026-11-01 01:30:01", "2026-11-01 01:30:00", 41)
           .Job(E::kJobExited, "2026-11-01 01:30:05", "2026-11-01 01:30:00", 41, 0)
           .Alive("2026-11-01 01:40:00", "2026-11-01 09:00:00"),
       "2026-11-01 09:00:00",
       {},
       "exit 0 after 4 s",
       false,
       true,
       "01:30:00",
       -300,
       newYork},
  };
  for (const HistoryCase& c : cases) {
    SCOPED_TRACE(c.what);
    StatusReport report;
    report.now = At(c.now);
    // Offset and clock must be in place before AddHistory and NowReal, which need them to relate
    // local moments on either side of a change.
    report.utcOffsetMinutes = c.nowOffset;
    report.clock = c.clock;
    report.schedulerRunning = c.schedulerRunning;
    JobStatus& status = report.jobs.emplace_back();
    status.file.path = kJobPath;
    status.file.read = status.file.scheduled = true;
    status.file.job = ReadJob("1111111", c.time);
    // The same text that Lines::Job writes by default. A start of b.ovj with this command in
    // capitals therefore meets the window, though it is not a start of this job.
    status.file.job.cmd = std::string("backup ") + kJobPath;
    AddHistory(report, c.history.lines, 7);
    EXPECT_EQ(MissedTexts(status), c.missed);
    // No outcome compares as empty text, so an outcome that should not be there fails just as a
    // missing one does.
    EXPECT_EQ(status.hasOutcome ? OutcomeText(status.outcome, report.NowReal()) : "", c.outcome);
    EXPECT_EQ(!status.problems.empty(), c.problem);
  }
}

// A job file written after the running scheduler last read its jobs is flagged; one it read
// since, or one seen while no scheduler runs, is not.
TEST(StatusHistoryTest, AJobFileWrittenAfterTheSchedulerReadItsJobsIsFlagged) {
  TempDir dir;
  const std::string path = dir / "a.ovj";
  // The content does not matter, since the job is set directly below; the file exists to have a
  // time of writing.
  WriteBytes(path, "");
  // The time is read back from the file, and the other moments are laid out around it, so the test
  // does not depend on how the current clock and the file system's agree.
  const auto written = std::filesystem::last_write_time(path);
  // The epoch of file_clock differs between standard libraries, so it is converted to system time
  // first. The cast drops fractions of a second, which the one-minute distances below outweigh.
  const int64_t writtenUnix = std::chrono::duration_cast<std::chrono::seconds>(
                                  std::chrono::file_clock::to_sys(written).time_since_epoch())
                                  .count();
  // 25569 is the day number of 1970-01-01 in this count of days, so the sum shifts Unix seconds to
  // the same scale as At gives.
  const Millis writtenAt = 25569LL * kDayMillis + writtenUnix * 1000;  // in UTC's terms
  struct Case {
    const char* what;
    Millis readAt;  // the last `jobs-read`
    bool running;
    bool flagged;
  };
  // The first and third cases differ in `running` alone: the same late change is flagged with a
  // scheduler running and left alone without one, which has no old jobs in memory.
  const Case cases[] = {
      {"read before it was written", writtenAt - 60000, true, true},
      {"read since", writtenAt + 60000, true, false},
      {"no scheduler runs", writtenAt - 60000, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StatusReport report;
    // Two minutes after the writing, so that both reading moments, one minute before and one
    // minute after it, lie in the past.
    report.now = writtenAt + 120000;
    report.schedulerRunning = c.running;
    JobStatus& status = report.jobs.emplace_back();
    status.file.path = path;
    status.file.read = status.file.scheduled = true;
    status.file.job = ReadJob("1111111", "10:00:00");
    HistoryEntry started, read;
    started.event = HistoryEvent::kSchedulerStarted;
    // Ten minutes before the writing and so before either reading, which keeps the two lines in
    // the order a scheduler writes them.
    started.at = writtenAt - 600000;
    read.event = HistoryEvent::kJobsRead;
    read.at = c.readAt;
    AddHistory(report, {started, read}, 7);
    // Looks for the beginning of one warning among however many there are, so other warnings, or
    // details that follow these words, do not decide the result.
    const bool flagged = std::any_of(status.warnings.begin(), status.warnings.end(),
                                     [](const std::string& warning) {
                                       return warning.starts_with(
                                           "changed since the scheduler last read its jobs");
                                     });
    EXPECT_EQ(flagged, c.flagged);
  }
}

}  // namespace
