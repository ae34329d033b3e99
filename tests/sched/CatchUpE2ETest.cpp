// End to end: the real scheduler, started after the window of a job listed in
// "catch_up.txt", makes it up once a minute after its start, and ovstatus shows it made up.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "history/History.h"
#include "platform/TimeZone.h"
#include "sched/CatchUp.h"
#include "support/JsonReader.h"
#include "support/SchedProgram.h"

namespace fs = std::filesystem;

namespace {

using CatchUpE2ETest = SchedProgramTest;

TEST_F(CatchUpE2ETest, AListedJobWhoseWindowPassedIsMadeUpAMinuteAfterStart) {
  // Both jobs' windows closed five minutes ago; their files are older than that.
  std::string stored;
  const std::string time = SchedProgram::TimeIn(-600, &stored);
  program_.DueJob("listed.ovj", "1111111", time, "listed");
  program_.DueJob("unlisted.ovj", "1111111", time, "unlisted");
  for (const char* name : {"listed.ovj", "unlisted.ovj"}) {
    const fs::path path = program_.jobs + name;
    fs::last_write_time(path, fs::last_write_time(path) - std::chrono::hours(48));
  }
  WriteBytes(program_.dir + kCatchUpFileName, "; made up when missed\r\nLISTED.ovj\r\n");
  // The scheduler ran before the window and was stopped before it opened.
  const Millis window = ToMillis(Now()) - 600000;
  HistoryEntry entry;
  entry.utcOffsetMinutes = -platform::TimeZoneBias();
  std::string reason;
  for (const auto& [event, at] : {std::pair{HistoryEvent::kSchedulerStarted, window - 3600000},
                                  std::pair{HistoryEvent::kSchedulerEnded, window - 1800000}}) {
    entry.event = event;
    entry.at = at;
    ASSERT_TRUE(AppendHistory(program_.dir, entry, reason)) << reason;
  }

  const auto started = std::chrono::steady_clock::now();
  auto scheduler = program_.Start();
  ASSERT_TRUE(WaitUntil(90, [&] { return !program_.Ran().empty(); })) << program_.Errors();
  const double after =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  EXPECT_GE(after, 59.0);
  Pause(3);
  EXPECT_EQ(program_.Ran(), std::vector<std::string>{"listed"});
  EXPECT_EQ(CountOf(program_.StoreLines(), program_.Command("listed") + "=" + stored), 1u);

  std::string table;
  program_.Status({}, table);
  EXPECT_NE(table.find(", made up at "), std::string::npos) << table;
  EXPECT_NE(table.find("catch up yes, a missed window is made up a minute after start or wake"),
            std::string::npos)
      << table;
  std::string text, error;
  program_.Status({"--json"}, text);
  JsonValue document;
  ASSERT_TRUE(JsonValue::Read(text, document, error)) << error << "\n" << text;
  const JsonValue& jobs = document["jobs"];
  ASSERT_EQ(jobs.Size(), 2u) << text;
  for (size_t i = 0; i < jobs.Size(); ++i) {
    const JsonValue& job = jobs[i];
    SCOPED_TRACE(job["file"].Text());
    const bool listed = job["file"].Text() == "listed.ovj";
    EXPECT_EQ(job["catch_up"].Bool(), listed);
    EXPECT_TRUE(job["catch_up_next"].IsNull());
    ASSERT_EQ(job["missed"].Size(), 1u) << text;
    EXPECT_EQ(job["missed"][0]["made_up"].IsNull(), !listed);
  }
  scheduler->Stop();
  int code;
  EXPECT_TRUE(scheduler->WaitForExit(30, code));
}

}  // namespace
