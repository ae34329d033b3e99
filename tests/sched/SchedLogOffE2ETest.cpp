// End to end: a log-off ends the scheduler, and the system may end its process as soon as
// it has been told; the run history records the jobs still running and the scheduler's end
// all the same, at every log-off.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "history/History.h"
#include "support/SchedProgram.h"

namespace {

using SchedLogOffE2ETest = SchedProgramTest;

std::vector<HistoryEntry> Events(const std::vector<HistoryEntry>& entries, HistoryEvent event) {
  std::vector<HistoryEntry> found;
  std::copy_if(entries.begin(), entries.end(), std::back_inserter(found),
               [&](const HistoryEntry& entry) { return entry.event == event; });
  return found;
}

TEST_F(SchedLogOffE2ETest, EveryLogOffLeavesTheRunningJobAndTheEndInTheHistory) {
  constexpr size_t kLogOffs = 5;
  for (size_t round = 1; round <= kLogOffs; ++round) {
    SCOPED_TRACE("log-off " + std::to_string(round));
    // A job that runs for a minute, due a second from now: later than the round
    // before, so that it runs again today.
    program_.DueJob("long.ovj", "1111111", SchedProgram::TimeIn(1), "long sleep=60");
    auto scheduler = program_.Start();
    int64_t pid = 0;
    ASSERT_TRUE(WaitUntil(60, [&] {
      const std::vector<HistoryEntry> starts =
          Events(ReadHistory(program_.dir), HistoryEvent::kJobStarted);
      if (starts.size() < round) return false;
      pid = starts.back().pid;
      return true;
    })) << ReadBytes(program_.dir + kHistoryFileName);
    scheduler->LogOff();
    KillProcess(pid);  // not left behind

    const std::vector<HistoryEntry> entries = ReadHistory(program_.dir);
    const std::string history = ReadBytes(program_.dir + kHistoryFileName);
    EXPECT_EQ(Events(entries, HistoryEvent::kSchedulerStarted).size(), round) << history;
    EXPECT_EQ(Events(entries, HistoryEvent::kJobRunning).size(), round) << history;
    EXPECT_EQ(Events(entries, HistoryEvent::kSchedulerEnded).size(), round) << history;
    ASSERT_GE(entries.size(), 2u);
    EXPECT_EQ(entries.back().event, HistoryEvent::kSchedulerEnded) << history;
    const HistoryEntry& running = entries[entries.size() - 2];
    EXPECT_EQ(running.event, HistoryEvent::kJobRunning) << history;
    EXPECT_EQ(running.pid, pid) << history;
    EXPECT_EQ(running.jobFile, program_.jobs + "long.ovj");
  }
}

}  // namespace
