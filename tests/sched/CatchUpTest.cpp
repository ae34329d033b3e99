// Missed windows made up for the jobs listed in "catch_up.txt": the rule over a table of
// cases, and the scheduler's passes after a start and a wake, with the test clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "history/History.h"
#include "sched/CatchUp.h"
#include "sched/RunHistory.h"
#include "support/DirectoryTestUtil.h"
#include "support/SchedTestUtil.h"

namespace fs = std::filesystem;

namespace {

// Tests the making up of missed windows on two levels. The rule tests hand a job, a last-run store
// and a few times straight to DecideCatchUp, and the list test asks CatchUpList alone. The pass
// tests write job files, run the scheduler's timer by hand with replaced clocks, and then look at
// the launched commands, the stored last runs, the history and the messages shown. Most cases
// stand on Monday 2003-01-27 at 09:00, when the latest closed window of a daily 18:30 job is
// Sunday's.
const char kCmd[] = "C:\\Tools\\backup.exe --all";

Millis At(int y, int m, int d, int h, int n, int s = 0) {
  return ToMillis(EncodeDate(y, m, d) + EncodeTime(h, n, s, 0));
}

// Builds a job in memory, with no file behind it. The time is parsed under the settings in force,
// so the fixture must have set them first; when it cannot be read, as with "half past six",
// timeMillis keeps its default and timeReadable is false.
ScheduledJob MakeJob(const std::string& days, const std::string& time) {
  ScheduledJob job;
  job.file = "daily.ovj";
  job.days = days;
  job.time = time;
  job.cmd = kCmd;
  job.key = LowerCase(kCmd);
  job.timeReadable = TryStrToDateTime(time, job.timeValue);
  if (job.timeReadable) job.timeMillis = ToMillis(job.timeValue);
  return job;
}

class CatchUpRuleTest : public SchedFixture {
 protected:
  CatchUpRuleTest() { UseSchedulerDateSettings(); }
};

TEST_F(CatchUpRuleTest, DecidesWhetherTheLatestClosedWindowIsMadeUp) {
  using V = CatchUpVerdict;
  // Earlier than every window in the table, so that the file's time does not decide the verdict in
  // rows about something else.
  const Millis longAgo = At(2002, 1, 1, 0, 0);
  // Days given as 31 characters select days of the month, the 1st at index 0; seven characters
  // select weekdays, Monday first.
  std::string month(31, '0');
  month[25] = '1';  // the 26th
  std::string lastDay(31, '0');
  lastDay[30] = '1';  // the 31st
  struct Case {
    const char* name;
    std::string days, time;
    Millis now;
    std::string stored;  // the store's last-run text, empty for none
    // When the job's file was last written; at or after the window's opening it rules the window
    // out.
    Millis written;
    // Milliseconds since the scheduler's start or the computer's wake.
    Millis since;
    V verdict;
    // The opening of the latest closed window, or 0 when the job has none.
    Millis window;
  };
  const Millis monday9 = At(2003, 1, 27, 9, 0);
  const Millis sunday = At(2003, 1, 26, 18, 30);
  // A window opened at 18:30 is still open at 18:32 and closed at 18:35. For the next window, what
  // counts is the end of the wait: at 18:29:30 with 30000 ms gone, the other 30 seconds end just
  // as it opens, so it goes first; with 60000 ms gone nothing is left to wait for. A stored text
  // with an unreadable time still counts by its day.
  const Case cases[] = {
      {"missed yesterday, a minute after start", "1111111", "18:30", monday9, "", longAgo, 60000,
       V::kMakeUp, sunday},
      {"not yet a minute", "1111111", "18:30", monday9, "", longAgo, 59999, V::kWait, sunday},
      {"stored run at the window", "1111111", "18:30", monday9, "2003-01-26 18:30:00", longAgo,
       60000, V::kRan, sunday},
      {"stored run after the window", "1111111", "18:30", monday9, "2003-01-27 08:00:00", longAgo,
       60000, V::kRan, sunday},
      {"stored run a day earlier", "1111111", "18:30", monday9, "2003-01-25 18:30:00", longAgo,
       60000, V::kMakeUp, sunday},
      {"stored run on a later day than today", "1111111", "18:30", monday9, "2003-01-29 18:30:00",
       longAgo, 60000, V::kMakeUp, sunday},
      {"unreadable text on the window's day", "1111111", "18:30", monday9, "2003-01-26 99:99",
       longAgo, 60000, V::kRan, sunday},
      {"unreadable text a day earlier", "1111111", "18:30", monday9, "2003-01-25 99:99", longAgo,
       60000, V::kMakeUp, sunday},
      {"file written as the window opened", "1111111", "18:30", monday9, "", sunday, 60000,
       V::kFileChanged, sunday},
      {"file written just before the window", "1111111", "18:30", monday9, "", sunday - 1000, 60000,
       V::kMakeUp, sunday},
      {"next window open now", "1111111", "18:30", At(2003, 1, 27, 18, 32), "", longAgo, 60000,
       V::kNextWindowFirst, sunday},
      {"next window opens before the wait ends", "1111111", "18:30", At(2003, 1, 27, 18, 29, 30),
       "", longAgo, 30000, V::kNextWindowFirst, sunday},
      {"next window opens after the wait", "1111111", "18:30", At(2003, 1, 27, 18, 29, 30), "",
       longAgo, 60000, V::kMakeUp, sunday},
      {"today's window just closed", "1111111", "18:30", At(2003, 1, 27, 18, 35), "", longAgo,
       60000, V::kMakeUp, At(2003, 1, 27, 18, 30)},
      {"window closed at midnight", "1111111", "23:58", At(2003, 1, 27, 0, 0), "", longAgo, 60000,
       V::kMakeUp, At(2003, 1, 26, 23, 58)},
      {"weekends only", "0000011", "18:30", monday9, "", longAgo, 60000, V::kMakeUp, sunday},
      {"Mondays only", "1000000", "18:30", monday9, "", longAgo, 60000, V::kMakeUp,
       At(2003, 1, 20, 18, 30)},
      {"the 26th of the month", month, "18:30", monday9, "", longAgo, 60000, V::kMakeUp, sunday},
      {"the 31st of the month", lastDay, "18:30", monday9, "", longAgo, 60000, V::kMakeUp,
       At(2002, 12, 31, 18, 30)},
      {"no day selected", "0000000", "18:30", monday9, "", longAgo, 60000, V::kNoWindow, 0},
      {"time unreadable", "1111111", "half past six", monday9, "", longAgo, 60000, V::kNoWindow, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ScheduledJob job = MakeJob(c.days, c.time);
    LastRunStore store;
    if (!c.stored.empty()) store.SetText(std::string(kCmd) + "=" + c.stored + "\r\n");
    const CatchUpDecision decision = DecideCatchUp(job, store, c.now, c.written, c.since);
    EXPECT_EQ(decision.verdict, c.verdict);
    // Checked for every verdict: the window is reported even when it is not to be made up.
    EXPECT_EQ(decision.window, c.window);
    if (c.verdict == V::kWait) {
      // The wait is what remains of the minute: 59999 ms gone leaves 1 ms.
      EXPECT_EQ(decision.wait, 60000 - c.since);
    }
  }
}

#ifndef _WIN32
TEST_F(CatchUpRuleTest, AWindowThatDaylightSavingSkipsIsNone) {
  // 2003-03-30 02:00 the clock goes on to 03:00.
  ScopedTimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
  const Millis now = At(2003, 3, 30, 10, 0);
  struct Case {
    const char* time;
    Millis window;
  };
  const Case cases[] = {
      {"02:30", At(2003, 3, 29, 2, 30)},  // skipped wholly: the day before's
      {"01:58", At(2003, 3, 30, 1, 58)},  // its first two minutes are read on the clock
      {"03:00", At(2003, 3, 30, 3, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time);
    // An empty store, a file time of 0 and a full minute gone leave the choice of the window as
    // the only thing tested.
    const CatchUpDecision decision =
        DecideCatchUp(MakeJob("1111111", c.time), LastRunStore(), now, 0, 60000);
    EXPECT_EQ(decision.verdict, CatchUpVerdict::kMakeUp);
    EXPECT_EQ(decision.window, c.window);
  }
}
#endif

TEST(CatchUpListTest, ListsJobFilesByNameOrAll) {
  const std::string jobs = std::string("Backup Jobs") + PathDelim;
  struct Case {
    const char* text;
    std::vector<bool> listed;  // a.ovj, Daily Files.ovj, other.ovj
  };
  // Lines are trimmed, compared without regard to case and matched against the bare file name,
  // though Lists is given a path with its folder. An entry that names the folder therefore matches
  // nothing, and a '*' counts only on a line of its own, not behind a ';'.
  const Case cases[] = {
      {"", {false, false, false}},
      {"a.ovj", {true, false, false}},
      {"  daily files.OVJ \r\n; other.ovj\r\n\r\n", {false, true, false}},
      {";*\n", {false, false, false}},
      {"a.ovj\n*\n", {true, true, true}},
      {"Backup Jobs/a.ovj", {false, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const CatchUpList list(c.text);
    std::vector<bool> listed;
    for (const char* name : {"a.ovj", "Daily Files.ovj", "other.ovj"})
      listed.push_back(list.Lists(jobs + name));
    EXPECT_EQ(listed, c.listed);
  }
}

// The scheduler's passes, with the clocks that tell a start and a wake in the test's hands.
class CatchUpPassTest : public SchedFixture {
 protected:
  CatchUpPassTest() {
    // The functions read the members at each call, so a test moves time by assigning to them.
    SetCatchUpClocks([this] { return monotonic_; }, [this] { return suspended_; });
    clock_.Set(Monday(9, 0, 0));  // Sunday's 18:30 went by while nothing ran
  }
  // The clock functions hold a pointer to this fixture, so they must be taken back before its
  // members are gone.
  ~CatchUpPassTest() override {
    EndRunHistory();
    SetCatchUpClocks(nullptr, nullptr);
  }

  // A daily job at 18:30 whose file was written long before.
  void DailyJob(const std::string& name, const std::string& cmd = kCmd) {
    Job(name, {{"do_schedule", "1"}, {"days", "1111111"}, {"time", "18:30"}, {"cmd", cmd}});
    const fs::path path = JobsDir + name;
    // The file is really written today, long after the test clock's January 2003, and would count
    // as changed since the window. Thirty years back puts it before.
    fs::last_write_time(path, fs::last_write_time(path) - std::chrono::hours(24 * 365 * 30));
  }
  void CatchUpFile(const std::string& text) { WriteBytes(ProgramDir + kCatchUpFileName, text); }
  // Passes at the given seconds after the start, on the monotonic clock.
  void PassesAt(std::initializer_list<int> seconds, TForm1& form) {
    for (int s : seconds) {
      // Seconds count from startedAt_, so they must rise within a call and across calls that share
      // a start. Only the monotonic clock moves; the date and time stay where the test set them.
      monotonic_ = startedAt_ + s * 1000LL;
      form.LoadJobsTimer(nullptr);
    }
  }
  // A scheduler started anew on the same program folder.
  std::unique_ptr<TForm1> Restart() {
    InitializeSchedMain();
    RefreshCountdown = 1;
    // Later passes count from this start, not from that of the scheduler before it.
    startedAt_ = monotonic_;
    return std::make_unique<TForm1>();
  }

  // Milliseconds, like the other two. It begins equal to startedAt_, so a test that uses Form()
  // without Restart() also counts from zero.
  int64_t monotonic_ = 5000000;
  int64_t suspended_ = 0;
  int64_t startedAt_ = 5000000;
};

TEST_F(CatchUpPassTest, AListedJobMissedWhileNotRunningIsMadeUpOnceAMinuteAfterStart) {
  DailyJob("daily.ovj");
  CatchUpFile("; made up when missed\r\ndaily.ovj\r\n");
  // Begun before the first pass, so that the made-up start is on record for ReadHistory below.
  BeginRunHistory(ProgramDir);
  TForm1& form = Form();
  PassesAt({0, 1, 30, 59}, form);
  EXPECT_TRUE(launched_.empty());
  PassesAt({60}, form);
  EXPECT_EQ(launched_, std::vector<std::string>{kCmd});
  // The missed window's moment is stored, as a start in it would have stored it.
  EXPECT_EQ(Store(), std::string(kCmd) + "=2003-01-26 18:30:00\r\n");
  // The stored moment now equals the window, which counts as run, so even a pass an hour later
  // starts nothing.
  PassesAt({61, 120, 3600}, form);
  EXPECT_EQ(launched_.size(), 1u);

  std::vector<HistoryEntry> madeUp;
  for (const HistoryEntry& entry : ReadHistory(ProgramDir))
    if (entry.event == HistoryEvent::kJobMadeUp) madeUp.push_back(entry);
  ASSERT_EQ(madeUp.size(), 1u);
  // The entry names the window that was missed, not the time at which it was made up.
  EXPECT_EQ(madeUp[0].scheduled, ToMillis(EncodeDate(2003, 1, 26) + EncodeTime(18, 30, 0, 0)));
  EXPECT_EQ(madeUp[0].commandLine, kCmd);
  EndRunHistory();

  // A restart finds the window made up.
  std::unique_ptr<TForm1> restarted = Restart();
  PassesAt({0, 60, 120}, *restarted);
  EXPECT_EQ(launched_.size(), 1u);
}

TEST_F(CatchUpPassTest, OnlyTheListedJobsAreMadeUp) {
  struct Case {
    const char* name;
    const char* file;  // null: no "catch_up.txt"
    std::vector<std::string> launched;
  };
  const Case cases[] = {
      {"no file", nullptr, {}},
      {"one listed", "b.ovj\n", {"b.exe"}},
      {"case and blanks", "  A.OVJ \n;b.ovj\n", {"a.exe"}},
      {"every job", "*\n", {"a.exe", "b.exe"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows share one program folder. A last run stored by the row before would make Sunday's
    // window count as run, and an old list would serve the row that wants none.
    launched_.clear();
    fs::remove(ProgramDir + kLastRunFileName);
    fs::remove(ProgramDir + kCatchUpFileName);
    DailyJob("a.ovj", "a.exe");
    DailyJob("b.ovj", "b.exe");
    if (c.file) CatchUpFile(c.file);
    std::unique_ptr<TForm1> form = Restart();
    PassesAt({0, 60, 61}, *form);
    // The order in which the two jobs start is not part of the test.
    std::sort(launched_.begin(), launched_.end());
    EXPECT_EQ(launched_, c.launched);
  }
}

TEST_F(CatchUpPassTest, AWindowMissedWhileAsleepIsMadeUpAMinuteAfterTheWake) {
  DailyJob("daily.ovj");
  CatchUpFile("daily.ovj\n");
  // Saturday's window ran; the scheduler runs on Sunday afternoon, then the computer sleeps
  // across the evening's window.
  WriteBytes(ProgramDir + kLastRunFileName, std::string(kCmd) + "=2003-01-25 18:30:00\r\n");
  // At 15:00 on Sunday the latest closed window is Saturday's, which the store has as run, so the
  // passes before the sleep have nothing to make up.
  clock_.Set(EncodeDate(2003, 1, 26) + EncodeTime(15, 0, 0, 0));
  std::unique_ptr<TForm1> form = Restart();
  PassesAt({0, 60, 120}, *form);
  EXPECT_TRUE(launched_.empty());

  // Asleep for 18 hours: the suspended time grows, the monotonic clock stands still.
  suspended_ += 18 * 3600 * 1000LL;
  clock_.Set(Monday(9, 0, 0));
  // The monotonic clock still stands at 120 seconds after the start; counting anew from there
  // makes the next passes 0, 30 and 59 seconds after the wake.
  startedAt_ = monotonic_;
  PassesAt({0, 30, 59}, *form);
  EXPECT_TRUE(launched_.empty());
  PassesAt({60, 61}, *form);
  EXPECT_EQ(launched_, std::vector<std::string>{kCmd});
  EXPECT_EQ(Store(), std::string(kCmd) + "=2003-01-26 18:30:00\r\n");
}

TEST_F(CatchUpPassTest, AStoreThatCannotBeSavedStartsNothing) {
  DailyJob("daily.ovj");
  CatchUpFile("daily.ovj\n");
  std::unique_ptr<TForm1> form = Restart();
  PassesAt({0}, *form);
  // The program folder is gone: the store's file cannot be written.
  const std::string programDir = ProgramDir;
  // Changed only after the first pass, so the scheduler has already started in the proper folder
  // when the minute ends. JobsDir keeps its value.
  ProgramDir = dir_ / "missing\\";
  PassesAt({60}, *form);
  // The job is due, but a start that cannot be stored would leave the window looking missed after
  // a restart, so it is not started.
  EXPECT_TRUE(launched_.empty());
  EXPECT_EQ(shown_, std::vector<std::string>{"Cannot create file " + ProgramDir + kLastRunFileName +
                                             ": the job " + JobsDir + "daily.ovj was not started"});
  ProgramDir = programDir;
}

#ifndef _WIN32
TEST_F(CatchUpPassTest, AListThatIsALinkIsReportedAndIgnored) {
  DailyJob("daily.ovj");
  WriteBytes(dir_ / "elsewhere.txt", "daily.ovj\n");
  // The link's target does list the job: had the link been followed, the job would have been
  // launched at 60 seconds.
  fs::create_symlink(dir_ / "elsewhere.txt", ProgramDir + kCatchUpFileName);
  std::unique_ptr<TForm1> form = Restart();
  PassesAt({0, 60, 61}, *form);
  EXPECT_TRUE(launched_.empty());
  // Three passes give exactly one message, so the refusal is not repeated at each of them.
  EXPECT_EQ(shown_, std::vector<std::string>{"Cannot open file " + ProgramDir + kCatchUpFileName +
                                             ": it is a symbolic link: no missed window is made "
                                             "up"});
}
#endif

}  // namespace
