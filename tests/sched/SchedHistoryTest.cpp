// The scheduler's run history within its passes, with the test clock: signs of life, the
// starts of jobs and their failures, reports, and a history that cannot be written.
#include <gtest/gtest.h>

#include <filesystem>

#include "error_handler/Error_handler.h"
#include "sched/RunHistory.h"
#include "support/SchedTestUtil.h"

namespace fs = std::filesystem;

namespace {

const char kCmd[] = "C:\\Tools\\backup.exe --all";

class SchedHistoryTest : public SchedFixture {
 protected:
  ~SchedHistoryTest() override { EndRunHistory(); }

  void DailyJob(const std::string& doSchedule = "1", const std::string& days = "1111111") {
    Job("daily.ovj", {{"name", "Daily"},
                      {"do_schedule", doSchedule},
                      {"days", days},
                      {"time", "14:30"},
                      {"cmd", kCmd}});
  }
  void PassAt(int h, int n, int s) {
    clock_.Set(Monday(h, n, s));
    Pass();
  }
  std::vector<HistoryEntry> Entries(HistoryEvent event) const {
    std::vector<HistoryEntry> found;
    for (const HistoryEntry& entry : ReadHistory(ProgramDir))
      if (entry.event == event) found.push_back(entry);
    return found;
  }
  static Millis At(int h, int n, int s) { return ToMillis(Monday(h, n, s)); }
};

TEST_F(SchedHistoryTest, SignsOfLifeEveryTenMinutesWhileAJobIsScheduled) {
  struct Case {
    const char* doSchedule;
    std::vector<Millis> alive;
  };
  const Case cases[] = {
      {"1", {At(8, 10, 0), At(8, 20, 0), At(7, 0, 0)}},
      {"0", {}},  // nothing scheduled: the scheduler is about to end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.doSchedule);
    fs::remove(ProgramDir + kHistoryFileName);
    InitializeSchedMain();  // a new job list, read by the next pass
    RefreshCountdown = 1;
    DailyJob(c.doSchedule);
    clock_.Set(Monday(8, 0, 0));
    BeginRunHistory(ProgramDir);
    PassAt(8, 0, 1);
    PassAt(8, 5, 0);
    PassAt(8, 9, 59);
    PassAt(8, 10, 0);
    PassAt(8, 15, 0);
    PassAt(8, 19, 59);
    PassAt(8, 20, 0);
    PassAt(7, 0, 0);  // the clock set back: the interval starts again
    PassAt(7, 5, 0);
    std::vector<Millis> alive;
    for (const HistoryEntry& entry : Entries(HistoryEvent::kAlive)) alive.push_back(entry.at);
    EXPECT_EQ(alive, c.alive);
    EndRunHistory();
  }
}

TEST_F(SchedHistoryTest, StartsAndFailuresToStartCarryTheScheduledMoment) {
  DailyJob();
  BeginRunHistory(ProgramDir);
  PassAt(8, 0, 0);
  PassAt(14, 30, 2);
  PassAt(14, 30, 3);
  ASSERT_EQ(launched_.size(), 1u);
  const std::vector<HistoryEntry> started = Entries(HistoryEvent::kJobStarted);
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].at, At(14, 30, 2));
  EXPECT_EQ(started[0].scheduled, At(14, 30, 0));
  EXPECT_EQ(started[0].jobFile, JobsDir + "daily.ovj");
  EXPECT_EQ(started[0].commandLine, kCmd);

  // The next day it cannot be started: the reason, and the report once, as the log has it.
  launchFailure_ = "The system cannot find the file specified.";
  clock_.Set(Monday(14, 30, 2) + 1);
  Pass();
  clock_.Set(Monday(14, 30, 3) + 1);
  Pass();
  const std::vector<HistoryEntry> failed = Entries(HistoryEvent::kJobStartFailed);
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].scheduled, At(14, 30, 0) + kDayMillis);
  EXPECT_EQ(failed[0].commandLine, kCmd);
  EXPECT_EQ(failed[0].text, launchFailure_);
  const std::vector<HistoryEntry> reports = Entries(HistoryEvent::kReport);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(shown_, std::vector<std::string>{reports[0].text});
  EXPECT_NE(ReadBytes(LogFileName).find("\t" + reports[0].text + "\r\n"), std::string::npos);
}

TEST_F(SchedHistoryTest, AHistoryThatCannotBeWrittenIsReportedOnceAndTheJobStillStarts) {
  const std::string path = ProgramDir + kHistoryFileName;
  fs::create_directory(path);
  DailyJob();
  clock_.Set(Monday(8, 0, 0));
  BeginRunHistory(ProgramDir);
  PassAt(8, 0, 1);
  for (int minute = 5; minute <= 30; minute += 5) PassAt(8, minute, 0);  // signs of life due
  PassAt(14, 30, 1);
  PassAt(14, 30, 2);
  EXPECT_EQ(launched_, std::vector<std::string>{kCmd});
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_TRUE(shown_[0].starts_with("Cannot write the run history " + path + ": ")) << shown_[0];
  const std::string log = ReadBytes(LogFileName);
  EXPECT_EQ(log.find("Cannot write the run history"), log.rfind("Cannot write the run history"));

  // Once it can be written, the next line goes in and the fault is over; it is reported
  // again when it comes back.
  fs::remove(path);
  PassAt(14, 45, 0);
  EXPECT_EQ(Entries(HistoryEvent::kAlive).size(), 1u);
  PassAt(14, 45, 1);
  fs::remove(path);
  fs::create_directory(path);
  PassAt(15, 0, 0);
  EXPECT_EQ(shown_.size(), 2u);
  EXPECT_EQ(shown_.back(), shown_.front());
}

// A store that cannot be saved fails the start at every pass of the window: the history
// records it once per window, not once a second.
TEST_F(SchedHistoryTest, AStartThatKeepsFailingIsRecordedOncePerWindow) {
  DailyJob();
  BeginRunHistory(ProgramDir);
  const std::string programDir = ProgramDir;
  ProgramDir = dir_ / "missing\\";  // the store's file cannot be written
  for (int second = 1; second <= 5; ++second) PassAt(14, 30, second);
  clock_.Set(Monday(14, 30, 1) + 1);  // the next day's window
  Pass();
  Pass();
  ProgramDir = programDir;
  const std::vector<HistoryEntry> failed = Entries(HistoryEvent::kJobStartFailed);
  ASSERT_EQ(failed.size(), 2u);
  EXPECT_EQ(failed[0].scheduled, At(14, 30, 0));
  EXPECT_EQ(failed[1].scheduled, At(14, 30, 0) + kDayMillis);
  EXPECT_TRUE(launched_.empty());
}

// A refresh that reads a changed job list says so; one that reads the same list does not,
// nor does the first read, which the start stands for.
TEST_F(SchedHistoryTest, ARefreshThatChangesTheJobListIsRecorded) {
  DailyJob();
  BeginRunHistory(ProgramDir);
  PassAt(8, 0, 1);
  RefreshCountdown = 1;
  PassAt(8, 0, 2);
  EXPECT_TRUE(Entries(HistoryEvent::kJobsRead).empty());
  DailyJob("1", "1111100");
  RefreshCountdown = 1;
  PassAt(8, 0, 3);
  const std::vector<HistoryEntry> read = Entries(HistoryEvent::kJobsRead);
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].at, At(8, 0, 3));
}

}  // namespace
