// The due test of the scheduling pass: day masks, the five-minute window, the last-run
// store and the start of due jobs, with the test clock.
#include <gtest/gtest.h>

#include <filesystem>

#include "paths/Paths.h"
#include "rtl/Text.h"
#include "support/SchedTestUtil.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

const char kCmd[] = "C:\\Tools\\backup.exe";

class SchedDueTest : public SchedFixture {
 protected:
  // A job at 14:30 every day, read by a pass at 08:00.
  void DailyJob(const std::string& time = "14:30", const std::string& cmd = kCmd) {
    clock_.Set(Monday(8, 0, 0));
    Job("daily.ovj", {{"name", "Daily"},
                      {"do_schedule", "1"},
                      {"days", "1111111"},
                      {"time", time},
                      {"cmd", cmd}});
    Pass();
  }
};

TEST_F(SchedDueTest, DueOnlyInsideTheWindowAfterTheScheduledTime) {
  struct Case {
    int h, n, s, ms;
    bool due;
  };
  const Case cases[] = {
      {14, 29, 59, 999, false}, {14, 30, 0, 0, false}, {14, 30, 0, 1, true},
      {14, 34, 59, 999, true},  {14, 35, 0, 0, false}, {23, 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.h) + ":" + std::to_string(c.n) + ":" + std::to_string(c.s) + "." +
                 std::to_string(c.ms));
    InitializeSchedMain();  // an empty store for every row
    RefreshCountdown = 1;
    launched_.clear();
    DailyJob();
    clock_.Set(Monday(c.h, c.n, c.s, c.ms));
    Pass();
    EXPECT_EQ(launched_.size(), c.due ? 1u : 0u);
  }
}

#ifdef _WIN32
// The user's regional time format with another separator, set as the Control Panel sets
// it, for the test's lifetime.
class ScopedRegionalTime {
 public:
  ScopedRegionalTime(const char* separator, const char* format) {
    GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STIME, separator_, sizeof separator_);
    GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STIMEFORMAT, format_, sizeof format_);
    set_ = SetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STIMEFORMAT, format) &&
           SetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STIME, separator);
  }
  ~ScopedRegionalTime() {
    SetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STIMEFORMAT, format_);
    SetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STIME, separator_);
  }
  bool Set() const { return set_; }

 private:
  char separator_[16] = {}, format_[80] = {};
  bool set_ = false;
};

// A time separator changed to '.' in the regional settings stops no job timed "14:30", and
// the moment stored under it reads back after a restart.
TEST_F(SchedDueTest, AChangedRegionalTimeSeparatorStopsNoJob) {
  ScopedSettings restore;
  {
    ScopedRegionalTime dot(".", "HH.mm.ss");
    ASSERT_TRUE(dot.Set());
    LoadRegionalSettings();
    UseSchedulerDateSettings();
  }
  ASSERT_EQ(TimeSeparator, '.');
  InitializeSchedMain();
  RefreshCountdown = 1;
  DailyJob("14:30");
  clock_.Set(Monday(14, 30, 1));
  Pass();
  EXPECT_EQ(launched_, std::vector<std::string>{kCmd});
  EXPECT_EQ(shown_, std::vector<std::string>{});
  EXPECT_EQ(Store(), std::string(kCmd) + "=2003-01-27 14.30.00\r\n");

  InitializeSchedMain();
  LastRuns->LoadFromFile(ProgramDir + kLastRunFileName);
  RefreshCountdown = 1;
  clock_.Set(Monday(14, 31, 0));
  Pass();
  EXPECT_EQ(launched_.size(), 1u);
  EXPECT_EQ(shown_, std::vector<std::string>{});
}

// A stored text with a byte that the code page does not define (code page 932 has no
// 0xFF) shows it as \xff, never as a stand-in character.
TEST_F(SchedDueTest, BytesOfAStoredTextThatTheCodePageLacksAreShownAsEscapes) {
  wchar_t wide[4];
  if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, "\xff", 1, wide, 4) > 0)
    GTEST_SKIP() << "code page " << GetACP() << " defines every byte";
  WriteBytes(ProgramDir + kLastRunFileName, std::string(kCmd) + "=2003-01-26 14\xff" "30\r\n");
  LastRuns->LoadFromFile(ProgramDir + kLastRunFileName);
  DailyJob();
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_NE(shown_[0].find(" in ovsched.dat, '2003-01-26 14\\xff30', cannot be read"),
            std::string::npos)
      << shown_[0];
}
#endif

TEST_F(SchedDueTest, StartsOncePerScheduledMomentAndStoresTheMoment) {
  DailyJob();
  clock_.Set(Monday(14, 30, 1));
  Pass();
  ASSERT_EQ(launched_, std::vector<std::string>{kCmd});
  // The scheduled moment, not the moment of the start.
  EXPECT_EQ(Store(), std::string(kCmd) + "=2003-01-27 14:30:00\r\n");

  // Every later pass of the window and of the day starts nothing.
  for (int minute = 31; minute < 40; ++minute) {
    clock_.Set(Monday(14, minute, 30));
    Pass();
  }
  EXPECT_EQ(launched_.size(), 1u);

  // The next selected day starts it again and moves the stored moment on.
  clock_.Set(Monday(14, 30, 1) + 1);
  Pass();
  EXPECT_EQ(launched_.size(), 2u);
  EXPECT_EQ(Store(), std::string(kCmd) + "=2003-01-28 14:30:00\r\n");
  EXPECT_TRUE(shown_.empty());
}

TEST_F(SchedDueTest, StoredTextFollowsTheRegionalTimeFormat) {
  struct Case {
    const char* time;
    bool twelveHour;
    const char* stored;
  };
  const Case cases[] = {
      {"14:30", false, "2003-01-27 14:30:00"},
      {"14:30", true, "2003-01-27 2:30:00 PM"},
      {"0:00", false, "2003-01-27"},  // midnight: the date alone
      {"0:00", true, "2003-01-27"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.time) + (c.twelveHour ? " 12-hour" : " 24-hour"));
    ScopedSettings settings;
    if (c.twelveHour) settings.TwelveHour();
    std::filesystem::remove(ProgramDir + kLastRunFileName);
    InitializeSchedMain();
    RefreshCountdown = 1;
    launched_.clear();
    DailyJob(c.time);
    const double minutes = std::string(c.time) == "0:00" ? 0 : 14 * 60 + 30;
    clock_.Set(Monday(0, 0, 1) + minutes / 1440);
    Pass();
    EXPECT_EQ(Store(), std::string(kCmd) + "=" + c.stored + "\r\n");

    // Read back from the file, the text is the same moment: no second start.
    InitializeSchedMain();
    LastRuns->LoadFromFile(ProgramDir + kLastRunFileName);
    RefreshCountdown = 1;
    clock_.Advance(60);
    Pass();
    EXPECT_EQ(launched_.size(), 1u);
  }
}

TEST_F(SchedDueTest, DayMasks) {
  struct Case {
    const char* days;
    int year, month, day;  // 2003-01-27 is a Monday
    bool due;
  };
  const Case cases[] = {
      {"1111111", 2003, 1, 26, true},
      {"1000000", 2003, 1, 27, true},
      {"1000000", 2003, 1, 28, false},
      {"0000001", 2003, 2, 2, true},
      {"0000001", 2003, 2, 1, false},
      {"0000000", 2003, 1, 27, false},
      {"x111111", 2003, 1, 27, false},  // only '1' selects
      {"11111", 2003, 1, 31, true},     // Friday, the mask's last position
      {"0000000000000010000000000000000", 2003, 1, 15, true},
      {"0000000000000010000000000000000", 2003, 1, 16, false},
      {"1111111111111111111111111111111", 2003, 1, 31, true},
      {"00000001", 2003, 1, 8, true},  // eight characters: days of the month
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.days) + " on " + std::to_string(c.month) + "-" +
                 std::to_string(c.day));
    InitializeSchedMain();
    RefreshCountdown = 1;
    launched_.clear();
    Job("masked.ovj", {{"do_schedule", "1"}, {"days", c.days}, {"time", "14:30"}, {"cmd", kCmd}});
    clock_.Set(EncodeDate(c.year, c.month, c.day) + EncodeTime(14, 31, 0, 0));
    Pass();
    EXPECT_EQ(launched_.size(), c.due ? 1u : 0u);
  }
  EXPECT_TRUE(shown_.empty());
}

TEST_F(SchedDueTest, AFaultyJobIsReportedAndTheNextJobStillRuns) {
  struct Case {
    const char* days;
    const char* time;
    int year, month, day;
    const char* report;
  };
  const Case cases[] = {
      {"11111", "14:30", 2003, 2, 1, "Range check error: days \"11111\" has no position 6"},
      {"", "14:30", 2003, 1, 27, "Range check error: days \"\" has no position 1"},
      {"1111111111", "14:30", 2003, 1, 20,
       "Range check error: days \"1111111111\" has no position 20"},
      {"1111111", "14.30", 2003, 1, 27,
       "'14.30' is not a valid date and time: write the time on the 24-hour clock as hh:mm or "
       "hh:mm:ss, such as 18:30"},
      {"1111111", "", 2003, 1, 27,
       "'' is not a valid date and time: write the time on the 24-hour clock as hh:mm or "
       "hh:mm:ss, such as 18:30"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.days) + " " + c.time);
    InitializeSchedMain();
    RefreshCountdown = 1;
    ResetReports();
    launched_.clear();
    shown_.clear();
    // Both orders of listing: the faulty job before and after the good one.
    Job("a-bad.ovj", {{"do_schedule", "1"}, {"days", c.days}, {"time", c.time}, {"cmd", "bad"}});
    Job("b-good.ovj",
        {{"do_schedule", "1"}, {"days", std::string(31, '1')}, {"time", "14:30"}, {"cmd", "good"}});
    Job("c-good.ovj",
        {{"do_schedule", "1"}, {"days", "1111111"}, {"time", "14:30"}, {"cmd", "also good"}});
    clock_.Set(EncodeDate(c.year, c.month, c.day) + EncodeTime(14, 31, 0, 0));
    Pass();
    Pass();
    std::sort(launched_.begin(), launched_.end());
    EXPECT_EQ(launched_, (std::vector<std::string>{"also good", "good"}));
    EXPECT_EQ(shown_, std::vector<std::string>{"Job file " + JobsDir + "a-bad.ovj: " + c.report});
    std::filesystem::remove(ProgramDir + kLastRunFileName);
  }
}

TEST_F(SchedDueTest, CommandLinesEqualButForCaseShareOneLine) {
  Job("a.ovj", {{"do_schedule", "1"}, {"days", "1111111"}, {"time", "14:30"}, {"cmd", kCmd}});
  Job("b.ovj", {{"do_schedule", "1"},
                {"days", "1111111"},
                {"time", "14:30"},
                {"cmd", "c:\\tools\\BACKUP.EXE"}});
  Pass();
  clock_.Set(Monday(14, 30, 5));
  Pass();
  Pass();
  EXPECT_EQ(launched_.size(), 1u);
  EXPECT_EQ(LastRuns->Lines().size(), 1u);
  EXPECT_EQ(Store().substr(Store().find('=')), "=2003-01-27 14:30:00\r\n");
}

TEST_F(SchedDueTest, CommandLinesThatHoldEqualsSignsAreFoundAgain) {
  const std::string cmd = "backup.exe --level=full --target=D:\\Backups";
  DailyJob("14:30", cmd);
  for (int second = 1; second < 20; ++second) {
    clock_.Set(Monday(14, 30, second));
    Pass();
  }
  EXPECT_EQ(launched_, std::vector<std::string>{cmd});
  EXPECT_EQ(Store(), cmd + "=2003-01-27 14:30:00\r\n");

  // A store written before reads the same way, whatever its other lines hold.
  const std::string earlier = "no equals sign\r\nother=x=y\r\n" + cmd + "=2003-01-28 14:30:00\r\n";
  WriteBytes(ProgramDir + kLastRunFileName, earlier);
  InitializeSchedMain();
  LastRuns->LoadFromFile(ProgramDir + kLastRunFileName);
  RefreshCountdown = 1;
  clock_.Set(Monday(14, 31, 0) + 1);
  Pass();
  EXPECT_EQ(launched_.size(), 1u);
  EXPECT_EQ(Store(), earlier);
  EXPECT_TRUE(shown_.empty());
}

TEST_F(SchedDueTest, CommandLinesReachTheStartExactlyAsTheJobFileHoldsThem) {
  const std::string cmds[] = {
      "\"C:\\Program Files\\Backup\\run.exe\" /full",
      "run.exe /tag={weekly},#1 \"a, b\" <in> |x| * end",
  };
  for (const std::string& cmd : cmds) {
    SCOPED_TRACE(cmd);
    InitializeSchedMain();
    RefreshCountdown = 1;
    launched_.clear();
    DailyJob("14:30", cmd);
    clock_.Set(Monday(14, 30, 1));
    Pass();
    EXPECT_EQ(launched_, std::vector<std::string>{cmd});
    EXPECT_EQ(Store(), cmd + "=2003-01-27 14:30:00\r\n");
    std::filesystem::remove(ProgramDir + kLastRunFileName);
  }
}

// Passes that found a job not due pass over it until its time can come: they must never
// pass over the moment it falls due, on any day, nor a time that a clock set back brings
// round again.
TEST_F(SchedDueTest, AJobPassedOverStartsWhenItsTimeComesRound) {
  DailyJob();
  for (int minute = 0; minute < 60; minute += 7) {
    clock_.Set(Monday(14, minute / 2, minute));
    Pass();
  }
  EXPECT_TRUE(launched_.empty());
  clock_.Set(Monday(14, 30, 0, 1));
  Pass();
  EXPECT_EQ(launched_.size(), 1u);

  // Later the same day: nothing; set back a day, the moment of that day comes round.
  clock_.Set(Monday(18, 0, 0));
  Pass();
  clock_.Set(Monday(14, 29, 0) - 1);
  Pass();
  EXPECT_EQ(launched_.size(), 1u);
  clock_.Set(Monday(14, 31, 0) - 1);
  Pass();
  EXPECT_EQ(launched_.size(), 2u);

  // Forward to the next day, a minute after its time: inside the window, it starts.
  clock_.Set(Monday(14, 31, 0) + 1);
  Pass();
  EXPECT_EQ(launched_.size(), 3u);
  // A store that the job's own command line moved on keeps it from starting again.
  clock_.Set(Monday(14, 32, 0) + 1);
  Pass();
  EXPECT_EQ(launched_.size(), 3u);
  EXPECT_TRUE(shown_.empty());
}

// Passes while no job can be due look at none of them; a refresh brings jobs that must be
// tested all the same, whether a job file was changed, added or both.
TEST_F(SchedDueTest, JobsReadByARefreshAreTestedWhileTheOldOnesWereQuiet) {
  struct Case {
    const char* what;
    const char* changed;  // the job file written before the refresh
    const char* time;
  };
  const Case cases[] = {
      {"a job moved to an earlier time", "daily.ovj", "08:15"},
      {"a job added", "added.ovj", "08:15"},
      {"a job added before the others", "0-first.ovj", "08:15"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InitializeSchedMain();
    for (const auto& file : std::filesystem::directory_iterator(JobsDir))
      std::filesystem::remove(file.path());
    launched_.clear();
    RefreshCountdown = 1;
    DailyJob();  // at 14:30, quiet until then
    for (int minute = 1; minute <= 10; ++minute) {
      clock_.Set(Monday(8, minute, 0));
      Pass();
    }
    ASSERT_TRUE(launched_.empty());
    Job(c.changed, {{"name", "Changed"},
                    {"do_schedule", "1"},
                    {"days", "1111111"},
                    {"time", c.time},
                    {"cmd", std::string("changed ") + c.changed}});
    RefreshCountdown = 1;
    clock_.Set(Monday(8, 16, 0));
    Pass();
    EXPECT_EQ(launched_, std::vector<std::string>{std::string("changed ") + c.changed});
  }
}

TEST_F(SchedDueTest, AStoredRunOnALaterDayDoesNotStopTheJob) {
  struct Case {
    const char* stored;
    bool due;
  };
  const Case cases[] = {
      {"2003-01-28 14:30:00", true},  // tomorrow: left by a clock that ran ahead
      {"2004-06-01", true},
      {"2003-01-27 14:00:00", true},   // earlier today, before this time
      {"2003-01-27 14:30:00", false},  // this moment
      {"2003-01-27 15:00:00", false},  // later today: the job was moved to an earlier time
      {"2003-01-26 14:30:00", true},
      {"", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    InitializeSchedMain();
    LastRuns->SetText(std::string(kCmd) + "=" + c.stored + "\r\n");
    RefreshCountdown = 1;
    launched_.clear();
    DailyJob();
    clock_.Set(Monday(14, 31, 0));
    Pass();
    EXPECT_EQ(launched_.size(), c.due ? 1u : 0u);
  }
}

TEST_F(SchedDueTest, AStoreThatCannotBeWrittenStartsNothingUntilItCanBe) {
  LastRuns->SetText("other.exe=2003-01-20 10:00:00\r\n" + std::string(kCmd) +
                    "=2003-01-26 14:30:00\r\n");
  const std::vector<std::string> before = LastRuns->Lines();
  DailyJob();
  // The program folder is gone: the store's file cannot be written.
  const std::string programDir = ProgramDir;
  ProgramDir = dir_ / "missing\\";
  clock_.Set(Monday(14, 30, 1));
  Pass();
  Pass();
  EXPECT_TRUE(launched_.empty());
  EXPECT_EQ(LastRuns->Lines(), before);
  EXPECT_EQ(shown_, std::vector<std::string>{"Cannot create file " + ProgramDir + kLastRunFileName +
                                             ": the job " + JobsDir + "daily.ovj was not started"});
  EXPECT_NE(ReadBytes(LogFileName).find("Cannot create file"), std::string::npos);

  // A later pass in the window tries again.
  ProgramDir = programDir;
  clock_.Set(Monday(14, 32, 0));
  Pass();
  EXPECT_EQ(launched_, std::vector<std::string>{kCmd});
  EXPECT_EQ(Store(),
            "other.exe=2003-01-20 10:00:00\r\n" + std::string(kCmd) + "=2003-01-27 14:30:00\r\n");
}

TEST_F(SchedDueTest, AJobThatCannotBeStartedIsReportedOnceAndNotRetried) {
  launchFailure_ = "The system cannot find the file specified.";
  DailyJob();
  for (int second = 1; second < 10; ++second) {
    clock_.Set(Monday(14, 30, second));
    Pass();
  }
  EXPECT_EQ(launched_.size(), 1u);
  EXPECT_EQ(shown_, std::vector<std::string>{"Cannot start the command line " + std::string(kCmd) +
                                             " of the job " + JobsDir +
                                             "daily.ovj: The system cannot find the file "
                                             "specified."});
  EXPECT_EQ(Store(), std::string(kCmd) + "=2003-01-27 14:30:00\r\n");
}

TEST_F(SchedDueTest, AnUnreadableStoredTextCountsByItsDate) {
  // Texts written under a locale format that does not read back; today is 2003-01-27.
  struct Case {
    const char* stored;
    bool due;
  };
  const Case cases[] = {
      {"2003-01-26 14時30分00秒", true},  // yesterday: no run today
      {"2003-01-20 kl. 14.30", true},
      {"2003-01-27 14時30分00秒", false},  // today: run today, whatever its time
      {"2003-01-27 09時00分00秒", false},
      {"2003-01-28 14時30分00秒", true},  // a later day: left by a clock that ran ahead
      {"27.01.2003 14:30", true},         // no date to go by: no run
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    InitializeSchedMain();
    ResetReports();
    shown_.clear();
    launched_.clear();
    const std::string stored = std::string(kCmd) + "=" + c.stored + "\r\n";
    WriteBytes(ProgramDir + kLastRunFileName, stored);
    LastRuns->LoadFromFile(ProgramDir + kLastRunFileName);
    RefreshCountdown = 1;
    DailyJob();
    for (int second = 1; second < 10; ++second) {
      clock_.Set(Monday(14, 30, second));
      Pass();
    }
    EXPECT_EQ(launched_.size(), c.due ? 1u : 0u);
    // Reported once, however many passes meet it.
    // A fault of the store's line, not of the job file, its text shown as reports show
    // text (a code page without these characters shows their bytes as escapes).
    EXPECT_EQ(shown_, std::vector<std::string>{ReportText(
                          "The last run of " + std::string(kCmd) + " in ovsched.dat, '" +
                          c.stored +
                          "', cannot be read with the regional date and time format: its date "
                          "alone counts, and the job's next start writes it anew")});
    // The start rewrites the line in the form that reads back; without one it stays.
    EXPECT_EQ(Store(), c.due ? std::string(kCmd) + "=2003-01-27 14:30:00\r\n" : stored);
  }
}

TEST_F(SchedDueTest, ScheduledTimesCountToTheWholeSecond) {
  DailyJob("14:30:22.500");
  clock_.Set(Monday(14, 30, 22, 400));  // inside the window of 14:30:22
  Pass();
  ASSERT_EQ(launched_.size(), 1u);
  EXPECT_EQ(Store(), std::string(kCmd) + "=2003-01-27 14:30:22\r\n");

  // A restart inside the window reads the stored moment back: the same moment, no start.
  InitializeSchedMain();
  LastRuns->LoadFromFile(ProgramDir + kLastRunFileName);
  RefreshCountdown = 1;
  clock_.Set(Monday(14, 31, 0));
  Pass();
  EXPECT_EQ(launched_.size(), 1u);
  EXPECT_TRUE(shown_.empty());
}

}  // namespace
