// End to end: the real scheduler keeps its run history: its start and end, each job's
// start, failure to start and end, its reports; a history that cannot be written changes
// nothing else, and a full one is rotated.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>

#include "history/History.h"
#include "platform/Launch.h"
#include "support/SchedProgram.h"

namespace fs = std::filesystem;

namespace {

using SchedHistoryE2ETest = SchedProgramTest;

// The entries of one event, in order.
std::vector<HistoryEntry> Events(const std::vector<HistoryEntry>& entries, HistoryEvent event,
                                 const std::string& jobFile = "") {
  std::vector<HistoryEntry> found;
  for (const HistoryEntry& entry : entries)
    if (entry.event == event && (jobFile.empty() || entry.jobFile == jobFile))
      found.push_back(entry);
  return found;
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST_F(SchedHistoryE2ETest, StartsEndsAndFailuresOfJobsAreRecorded) {
  // Every job's window opens a few seconds from now, at a whole second.
  const TDateTime at = Now() + 3 / 86400.0;
  const int second = static_cast<int>((at - std::floor(at)) * 86400);
  const Millis scheduled = ToMillis(std::floor(at)) + second * Millis{1000};
  const std::string time = SchedProgram::TimeText(second);
  const Millis before = ToMillis(Now());
  auto job = [&](const std::string& name, const std::string& cmd) {
    WriteJobFile(program_.jobs + name, ScheduleRecord({{"name", name},
                                                       {"do_schedule", "1"},
                                                       {"days", "1111111"},
                                                       {"time", time},
                                                       {"cmd", cmd}}));
  };
  job("three.ovj", program_.Command("three exit=3"));
  job("killed.ovj", program_.Command("killed sleep=60"));
  job("long.ovj", program_.Command("long sleep=60"));
  const std::string missing = "\"" + program_.dir + "no-such-program\" --all";
  job("missing.ovj", missing);
  const std::string reason = platform::CheckCommand(missing, program_.dir).reason;
  ASSERT_FALSE(reason.empty());

  auto scheduler = program_.Start();
  auto history = [&] { return ReadHistory(program_.dir); };
  ASSERT_TRUE(WaitUntil(60, [&] {
    return !Events(history(), HistoryEvent::kJobExited, program_.jobs + "three.ovj").empty();
  })) << ReadBytes(program_.dir + kHistoryFileName);

  // A job killed while the scheduler runs: its end is learned with the signal (Linux), or
  // with the exit code the kill gave it (Windows).
  const std::vector<HistoryEntry> killed =
      Events(history(), HistoryEvent::kJobStarted, program_.jobs + "killed.ovj");
  ASSERT_EQ(killed.size(), 1u);
  KillProcess(killed[0].pid);
#ifdef _WIN32
  const HistoryEvent killedEvent = HistoryEvent::kJobExited;
  const int killedCode = 1;
#else
  const HistoryEvent killedEvent = HistoryEvent::kJobSignalled;
  const int killedCode = 9;
#endif
  ASSERT_TRUE(WaitUntil(30, [&] {
    return !Events(history(), killedEvent, program_.jobs + "killed.ovj").empty();
  })) << ReadBytes(program_.dir + kHistoryFileName);
  scheduler->Stop();
  int code = -1;
  ASSERT_TRUE(scheduler->WaitForExit(30, code));
  EXPECT_EQ(code, 0);
  const Millis after = ToMillis(Now());

  const std::vector<HistoryEntry> entries = history();
  ASSERT_GE(entries.size(), 2u);
  EXPECT_EQ(entries.front().event, HistoryEvent::kSchedulerStarted);
  EXPECT_GT(entries.front().pid, 0);
  EXPECT_EQ(entries.back().event, HistoryEvent::kSchedulerEnded);
  for (const HistoryEntry& entry : entries) {
    SCOPED_TRACE(FormatHistoryLine(entry));
    EXPECT_GE(entry.at, before - 1000);
    EXPECT_LE(entry.at, after + 1000);
    if (!entry.jobFile.empty() && entry.event != HistoryEvent::kReport) {
      EXPECT_EQ(entry.scheduled, scheduled);
    }
  }

  // Each started job: its start with the command line and process id, then its end with
  // the same id.
  struct Case {
    const char* file;
    const char* tag;
    HistoryEvent end;
    int code;
  };
  const Case cases[] = {
      {"three.ovj", "three exit=3", HistoryEvent::kJobExited, 3},
      {"killed.ovj", "killed sleep=60", killedEvent, killedCode},
      {"long.ovj", "long sleep=60", HistoryEvent::kJobRunning, 0},  // still running at the end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string file = program_.jobs + c.file;
    const std::vector<HistoryEntry> starts = Events(entries, HistoryEvent::kJobStarted, file);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].commandLine, program_.Command(c.tag));
    EXPECT_GT(starts[0].pid, 0);
    const std::vector<HistoryEntry> ends = Events(entries, c.end, file);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].pid, starts[0].pid);
    EXPECT_EQ(ends[0].code, c.code);
    if (c.end == HistoryEvent::kJobRunning) KillProcess(starts[0].pid);  // not left behind
  }

  // The job whose program is missing: why it could not start, and the report, once each.
  const std::string file = program_.jobs + "missing.ovj";
  const std::vector<HistoryEntry> failed = Events(entries, HistoryEvent::kJobStartFailed, file);
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].commandLine, missing);
  EXPECT_EQ(failed[0].text, reason);
  const std::string report =
      "Cannot start the command line " + missing + " of the job " + file + ": " + reason;
  const std::vector<HistoryEntry> reports = Events(entries, HistoryEvent::kReport);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].text, report);
  EXPECT_EQ(Count(ReadBytes(program_.dir + "log.txt"), report), 1u);
}

TEST_F(SchedHistoryE2ETest, AHistoryThatCannotBeWrittenIsReportedOnceAndTheJobRuns) {
  struct Case {
    const char* what;
    std::function<void(const std::string& path)> make;
  };
  const std::vector<Case> cases = {
      {"a folder", [](const std::string& path) { fs::create_directory(path); }},
#ifndef _WIN32
      {"a link",
       [&](const std::string& path) {
         WriteBytes(program_.root + "elsewhere", "");
         fs::create_symlink(program_.root + "elsewhere", path);
       }},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir root;
    const SchedProgram program(root.path());
    const std::string path = program.dir + kHistoryFileName;
    c.make(path);
    program.DueJob("daily.ovj", "1111111", SchedProgram::TimeIn(3), "daily");
    auto scheduler = program.Start();
    ASSERT_TRUE(WaitUntil(60, [&] { return !program.Ran().empty(); })) << program.Errors();
    Pause(2.5);  // more passes, with the job's end learned
    scheduler->Stop();
    int code = -1;
    ASSERT_TRUE(scheduler->WaitForExit(30, code));
    EXPECT_EQ(program.Ran(), std::vector<std::string>{"daily"});

    const std::string fault = "Cannot write the run history " + path + ": ";
    const std::string log = ReadBytes(program.dir + "log.txt");
    EXPECT_EQ(Count(log, fault), 1u) << log;
#ifndef _WIN32
    EXPECT_EQ(Count(program.Errors(), "Orvane Scheduler: " + fault), 1u) << program.Errors();
    EXPECT_EQ(Count(program.Errors(), "\n"), 1u) << program.Errors();
    EXPECT_EQ(ReadBytes(program_.root + "elsewhere"), "");
#endif
  }
}

TEST_F(SchedHistoryE2ETest, AFullHistoryIsRotated) {
  // Whole lines just short of the limit, and an older rotation that the next one replaces.
  HistoryEntry alive;
  alive.event = HistoryEvent::kAlive;
  alive.at = ToMillis(Now()) - kDayMillis;
  const std::string line = FormatHistoryLine(alive);
  std::string full;
  while (full.size() + line.size() <= kHistoryRotateBytes) full += line;
  WriteBytes(program_.dir + kHistoryFileName, full);
  WriteBytes(program_.dir + kOldHistoryFileName, "the rotation before\n");

  // Without any job, the scheduler ends at once, having written its start and end.
  fs::remove_all(program_.jobs);
  auto scheduler = program_.Start();
  int code = -1;
  ASSERT_TRUE(scheduler->WaitForExit(60, code));
  EXPECT_EQ(ReadBytes(program_.dir + kOldHistoryFileName), full);
  const std::vector<HistoryEntry> entries = ReadHistory(program_.dir);
  ASSERT_EQ(entries.size(), full.size() / line.size() + 2);
  EXPECT_EQ(entries[entries.size() - 2].event, HistoryEvent::kSchedulerStarted);
  EXPECT_EQ(entries.back().event, HistoryEvent::kSchedulerEnded);
  EXPECT_LT(fs::file_size(program_.dir + kHistoryFileName), 200u);
}

}  // namespace
