// End to end: what the real scheduler recorded in its run history, as the status command
// tells it: how each job's last start ended, and the windows it missed while the scheduler
// was not running.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>

#include "history/History.h"
#include "platform/Launch.h"
#include "platform/TimeZone.h"
#include "support/JsonReader.h"
#include "support/SchedProgram.h"

namespace fs = std::filesystem;

namespace {

using StatusHistoryE2ETest = SchedProgramTest;

JsonValue Json(const std::string& text) {
  JsonValue document;
  std::string error;
  EXPECT_TRUE(JsonValue::Read(text, document, error)) << error << "\n" << text;
  return document;
}

const JsonValue& JobNamed(const JsonValue& document, const std::string& file) {
  const JsonValue& jobs = document["jobs"];
  for (size_t i = 0; i < jobs.Size(); ++i)
    if (jobs[i]["file"].Text() == file) return jobs[i];
  ADD_FAILURE() << "no job " << file;
  return jobs[jobs.Size()];
}

bool Recorded(const SchedProgram& program, HistoryEvent event, const std::string& job) {
  for (const HistoryEntry& entry : ReadHistory(program.dir))
    if (entry.event == event && entry.jobFile == program.jobs + job) return true;
  return false;
}

// How many starts of the scheduler the history records.
int SchedulerStarts(const SchedProgram& program) {
  int starts = 0;
  for (const HistoryEntry& entry : ReadHistory(program.dir))
    starts += entry.event == HistoryEvent::kSchedulerStarted;
  return starts;
}

TEST_F(StatusHistoryE2ETest, EachJobsLastStartAndHowItEnded) {
  const std::string time = SchedProgram::TimeIn(3);
  auto job = [&](const std::string& name, const std::string& cmd) {
    WriteJobFile(program_.jobs + name, ScheduleRecord({{"do_schedule", "1"},
                                                       {"days", "1111111"},
                                                       {"time", time},
                                                       {"cmd", cmd}}));
  };
  job("three.ovj", program_.Command("three exit=3"));
  job("good.ovj", program_.Command("good"));
  const std::string missing = "\"" + program_.dir + "no-such-program\" --all";
  job("missing.ovj", missing);
  const std::string reason = platform::CheckCommand(missing, program_.dir).reason;
  {
    auto scheduler = program_.Start();
    ASSERT_TRUE(WaitUntil(60, [&] {
      return Recorded(program_, HistoryEvent::kJobExited, "three.ovj") &&
             Recorded(program_, HistoryEvent::kJobExited, "good.ovj") &&
             Recorded(program_, HistoryEvent::kJobStartFailed, "missing.ovj");
    })) << ReadBytes(program_.dir + kHistoryFileName);
    scheduler->Stop();
  }

  std::string table;
  EXPECT_EQ(program_.Status({}, table), 1) << table;  // a last run failed
  EXPECT_NE(table.find(": exit 3 after "), std::string::npos) << table;
  EXPECT_NE(table.find(": exit 0 after "), std::string::npos) << table;
  EXPECT_NE(table.find(": could not be started: " + reason + "\n"), std::string::npos) << table;
  EXPECT_NE(table.find("problem  Its last run failed: exit 3 after "), std::string::npos) << table;

  std::string text;
  program_.Status({"--json"}, text);
  const JsonValue document = Json(text);
  const JsonValue& three = JobNamed(document, "three.ovj")["last_outcome"];
  EXPECT_EQ(three["exit_code"].Number(), 3);
  EXPECT_TRUE(three["signal"].IsNull());
  EXPECT_FALSE(three["running"].Bool());
  EXPECT_FALSE(three["ended"].IsNull());
  EXPECT_TRUE(three["start_failure"].IsNull());
  EXPECT_EQ(JobNamed(document, "good.ovj")["last_outcome"]["exit_code"].Number(), 0);
  const JsonValue& failed = JobNamed(document, "missing.ovj")["last_outcome"];
  EXPECT_EQ(failed["start_failure"].Text(), reason);
  EXPECT_TRUE(failed["started"].IsNull());
  EXPECT_TRUE(failed["exit_code"].IsNull());
  EXPECT_EQ(JobNamed(document, "good.ovj")["missed"].Size(), 0u);

  // The history of one job, and of all three.
  std::string history;
  EXPECT_EQ(program_.Status({"--history", "three.ovj"}, history), 0);
  EXPECT_EQ(std::count(history.begin(), history.end(), '\n'), 2) << history;
  EXPECT_NE(history.find("three.ovj  exit 3 after "), std::string::npos) << history;
  program_.Status({"--history"}, history);
  EXPECT_EQ(std::count(history.begin(), history.end(), '\n'), 4) << history;

  // A job is named without its extension too, and still once its file is gone.
  std::string ofThree;
  EXPECT_EQ(program_.Status({"--history", "three.ovj"}, ofThree), 0);
  fs::remove(program_.jobs + "three.ovj");
  for (const char* name : {"three", "three.ovj"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(program_.Status({"--history", name}, history), 0);
    EXPECT_EQ(history, ofThree);
  }
}

TEST_F(StatusHistoryE2ETest, AWindowWhileTheSchedulerWasStoppedIsMissed) {
  int h, n, s, ms;
  DecodeTime(Now(), h, n, s, ms);
  if (h == 0) GTEST_SKIP() << "the job's time an hour ago would lie on another day";
  // Every day an hour ago; the job file has stood as it is for three days.
  const int seconds = (h - 1) * 3600 + n * 60;
  const std::string jobFile = program_.jobs + "daily.ovj";
  WriteJobFile(jobFile, ScheduleRecord({{"do_schedule", "1"},
                                        {"days", "1111111"},
                                        {"time", SchedProgram::TimeText(seconds)},
                                        {"cmd", program_.Command("daily")}}));
  fs::last_write_time(jobFile, fs::file_time_type::clock::now() - std::chrono::hours(72));

  // Two days ago the scheduler ran across the window and the job ran; then it stopped.
  const Millis today = DayStart(ToMillis(Now()));
  const Millis twoDaysAgo = today - 2 * kDayMillis + seconds * Millis{1000};
  const int offset = -platform::TimeZoneBias();
  auto line = [&](HistoryEvent event, Millis at, int64_t pid) {
    HistoryEntry entry;
    entry.event = event;
    entry.at = at;
    entry.utcOffsetMinutes = offset;
    entry.pid = pid;
    if (event != HistoryEvent::kSchedulerStarted && event != HistoryEvent::kSchedulerEnded) {
      entry.scheduled = twoDaysAgo;
      entry.jobFile = jobFile;
      entry.commandLine = program_.Command("daily");
    }
    return FormatHistoryLine(entry);
  };
  WriteBytes(program_.dir + kHistoryFileName,
             line(HistoryEvent::kSchedulerStarted, twoDaysAgo - 60000, 100) +
                 line(HistoryEvent::kJobStarted, twoDaysAgo + 1000, 101) +
                 line(HistoryEvent::kJobExited, twoDaysAgo + 5000, 101) +
                 line(HistoryEvent::kSchedulerEnded, twoDaysAgo + 600000, 0));

  // Started again now, after the windows of yesterday and today.
  {
    auto scheduler = program_.Start();
    ASSERT_TRUE(WaitUntil(60, [&] { return SchedulerStarts(program_) == 2; }))
        << ReadBytes(program_.dir + kHistoryFileName);
    scheduler->Stop();
  }

  std::string text;
  program_.Status({"--json"}, text);
  const JsonValue document = Json(text);
  const JsonValue& job = JobNamed(document, "daily.ovj");
  EXPECT_EQ(job["last_outcome"]["exit_code"].Number(), 0);
  const JsonValue& missed = job["missed"];
  ASSERT_EQ(missed.Size(), 2u) << text;
  for (size_t i = 0; i < 2; ++i) {
    const TDateTime day = static_cast<TDateTime>((today - (1 - i) * kDayMillis) / kDayMillis);
    EXPECT_TRUE(missed[i]["opens"].Text().starts_with(FormatDateTime("yyyy-mm-dd", day)))
        << missed[i]["opens"].Text();
    EXPECT_EQ(missed[i]["reason"].Text(), "the scheduler was not running");
  }

  // With a span of one day back, the same two; the windows before the history are not
  // judged however far back the span reaches.
  program_.Status({"--days", "1"}, text);
  size_t lines = 0;
  for (size_t at = text.find("missed   "); at != std::string::npos;
       at = text.find("missed   ", at + 1))
    ++lines;
  EXPECT_EQ(lines, 2u) << text;
  EXPECT_NE(text.find(": the scheduler was not running\n"), std::string::npos) << text;
  program_.Status({"--json", "--days", "30"}, text);
  const JsonValue wider = Json(text);
  EXPECT_EQ(JobNamed(wider, "daily.ovj")["missed"].Size(), 2u) << text;
}

// A scheduler killed while its job runs, then started again: the job is not "still running"
// for good, but its end is not recorded, and the restarted scheduler's run is the current one.
TEST_F(StatusHistoryE2ETest, AJobOfASchedulerThatWasKilledIsNotStillRunning) {
  WriteJobFile(program_.jobs + "long.ovj", ScheduleRecord({{"do_schedule", "1"},
                                                          {"days", "1111111"},
                                                          {"time", SchedProgram::TimeIn(3)},
                                                          {"cmd", program_.Command("long sleep=60")}}));
  int64_t pid = 0;
  {
    auto scheduler = program_.Start();
    ASSERT_TRUE(WaitUntil(60, [&] {
      for (const HistoryEntry& entry : ReadHistory(program_.dir))
        if (entry.event == HistoryEvent::kJobStarted) pid = entry.pid;
      return pid != 0;
    })) << ReadBytes(program_.dir + kHistoryFileName);
    std::string text;
    program_.Status({"--json"}, text);
    const JsonValue running = Json(text);
    EXPECT_TRUE(JobNamed(running, "long.ovj")["last_outcome"]["running"].Bool()) << text;
    scheduler->Kill();  // as a crash or a power cut ends it: nothing more is written
  }
  KillProcess(pid);  // not left behind
  auto scheduler = program_.Start();
  ASSERT_TRUE(WaitUntil(60, [&] { return SchedulerStarts(program_) == 2; }))
      << ReadBytes(program_.dir + kHistoryFileName);

  std::string table;
  program_.Status({}, table);
  EXPECT_NE(table.find(": end not recorded (the scheduler stopped at "), std::string::npos)
      << table;
  EXPECT_EQ(table.find("still running"), std::string::npos) << table;
  std::string text;
  program_.Status({"--json"}, text);
  const JsonValue document = Json(text);
  const JsonValue& outcome = JobNamed(document, "long.ovj")["last_outcome"];
  EXPECT_FALSE(outcome["running"].Bool()) << text;
  EXPECT_FALSE(outcome["end_not_recorded"].IsNull()) << text;
  EXPECT_TRUE(outcome["ended"].IsNull()) << text;
  scheduler->Stop();
}

}  // namespace
