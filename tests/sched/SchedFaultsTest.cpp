// Job files and jobs folders that a scheduling pass must survive: huge files, huge lines,
// binary junk, a file that another program holds open for writing, a folder of very many
// entries.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include "support/SchedTestUtil.h"

namespace fs = std::filesystem;

namespace {

using Files = std::vector<std::string>;

const Items kIdle{{"do_schedule", "1"}, {"days", "0000000"}, {"time", "12:00"}, {"cmd", "idle"}};
constexpr uint64_t kMB = 1 << 20;

// Bytes this process has read from files so far (Linux); 0 where it is not known.
uint64_t BytesRead() {
  std::ifstream io("/proc/self/io");
  std::string name;
  uint64_t value = 0;
  while (io >> name >> value)
    if (name == "rchar:") return value;
  return 0;
}

class SchedFaultsTest : public SchedFixture {
 protected:
  // One refreshing pass over a jobs folder that holds the file job.ovj with `content`,
  // `size` bytes long (the rest zeros), beside a good job file.
  void PassOver(const std::string& content, uint64_t size = 0) {
    InitializeSchedMain();
    RefreshCountdown = 1;
    ResetReports();
    shown_.clear();
    fs::remove_all(JobsDir);
    fs::create_directory(JobsDir);
    WriteBytes(JobsDir + "job.ovj", content);
    if (size > content.size()) fs::resize_file(JobsDir + "job.ovj", size);
    Job("other.ovj", kIdle);
    Pass();
  }
};

TEST_F(SchedFaultsTest, HugeFilesHugeLinesAndJunk) {
  std::mt19937 random(7);
  auto junk = [&random](size_t size) {
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    return bytes;
  };
  const std::string head = std::string(22, '\n') + ScheduleRecord(kIdle) + "\r\n";
  const std::string bigCmd(10 * kMB, 'x');
  const Items bigRecord{
      {"do_schedule", "1"}, {"days", "0000000"}, {"time", "1:00"}, {"cmd", bigCmd}};
  struct Case {
    const char* what;
    std::string content;
    uint64_t size;
    bool listed;
    std::string report;  // the start of the one report, after "Job file PATH: "
    uint64_t maxRead;    // what a pass may read of the file, when checked
  };
  const Case cases[] = {
      // The process's read count also holds what else it reads meanwhile (under Wine, the
      // emulator's own reads): a few MB stand for "far less than the file".
      {"100 MB after line 23", head, 100 * kMB, true, "", 4 * kMB},
      {"100 MB of lines after line 23", head + std::string(100 * kMB, '\n'), 0, true, "",
       4 * kMB},
      {"a 10 MB line 23", std::string(22, '\n') + ScheduleRecord(bigRecord), 0, true, "", 0},
      {"a 10 MB line 23 whose braces do not balance",
       std::string(22, '\n') + "do_schedule=1,x={" + std::string(10 * kMB, 'z'), 0, false,
       "Tokens, {...} do not match, do_schedule=1,x={zzz", 0},
      {"a 10 MB first line",
       std::string(10 * kMB, 'q') + std::string(22, '\r') + ScheduleRecord(kIdle), 0, true, "", 0},
      {"100 MB without a line break", "", 100 * kMB, false, "List index out of bounds (22)", 0},
      {"binary junk", junk(kMB), 0, false, "", 0},
      {"binary junk around line 23",
       [&] {
         std::string text = junk(4096);
         std::erase(text, '\r');
         std::erase(text, '\n');
         return text + std::string(22, '\n') + ScheduleRecord(kIdle) +
                std::string("\r\0\x01\xff\r\n", 6) + junk(4096);
       }(),
       0, true, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint64_t before = BytesRead();
    PassOver(c.content, c.size);
    const uint64_t read = BytesRead() - before;
    EXPECT_EQ(JobFiles(), c.listed ? Files({"job.ovj", "other.ovj"}) : Files({"other.ovj"}));
    if (c.report.empty()) {
      EXPECT_TRUE(shown_.empty()) << shown_.front().substr(0, 200);
    } else {
      ASSERT_EQ(shown_.size(), 1u);
      const std::string expected = "Job file " + JobsDir + "job.ovj: " + c.report;
      EXPECT_EQ(shown_[0].substr(0, expected.size()), expected);
    }
    EXPECT_FALSE(Form().Closing());
    for (const ScheduledJob& job : *ScheduledJobs)
      if (job.file == JobsDir + "job.ovj" && c.content.find(bigCmd) != std::string::npos)
        EXPECT_EQ(job.cmd, bigCmd);
      else
        EXPECT_EQ(job.cmd, "idle");
    // A file is read no further than its schedule record.
    if (c.maxRead > 0 && before > 0) {
      EXPECT_LT(read, c.maxRead);
    }
  }
}

TEST_F(SchedFaultsTest, AJobFileThatAnotherProgramHoldsOpenForWriting) {
  Job("held.ovj", kIdle);
  Job("other.ovj", kIdle);
  const std::string marker = dir_ / "held";
  ChildProcess writer(BuiltProgram("tests/hold_file"), {JobsDir + "held.ovj", marker});
  ASSERT_TRUE(WaitUntil(60, [&] { return fs::exists(marker); }));
  Pass();
#ifdef _WIN32
  // Reading it is refused while it is being written: reported, and the scheduler stays.
  EXPECT_EQ(JobFiles(), Files{"other.ovj"});
  EXPECT_EQ(shown_, std::vector<std::string>{"Job file " + JobsDir + "held.ovj: Cannot open file " +
                                             JobsDir + "held.ovj"});
#else
  // Nothing keeps others from reading it: it is read as it stands.
  EXPECT_EQ(JobFiles(), (Files{"held.ovj", "other.ovj"}));
  EXPECT_TRUE(shown_.empty());
#endif
  EXPECT_FALSE(Form().Closing());

  // Once it is closed, the next refresh reads it.
  fs::remove(marker);
  int code = -1;
  ASSERT_TRUE(writer.WaitForExit(60, code));
  EXPECT_EQ(code, 0);
  RefreshCountdown = 1;
  Pass();
  EXPECT_EQ(JobFiles(), (Files{"held.ovj", "other.ovj"}));
}

#ifndef _WIN32
// Linux only: under Wine, making and listing 100,000 entries takes minutes.
TEST_F(SchedFaultsTest, AJobsFolderOfAHundredThousandEntries) {
  // Links to a few files make the entries quickly; every hundredth is a job file.
  const int kEntries = 100000;
  Job("a.ovj", kIdle);
  WriteBytes(JobsDir + "b.txt", "");
  WriteBytes(JobsDir + "c.txt", "");
  Files expected;
  for (int i = 0; i < kEntries - 3; ++i) {
    const bool job = i % 100 == 0;
    const std::string name = "entry" + std::to_string(i) + (job ? ".ovj" : ".txt");
    fs::create_hard_link(JobsDir + (job ? "a.ovj" : i % 2 ? "b.txt" : "c.txt"), JobsDir + name);
    if (job) expected.push_back(name);
  }
  expected.push_back("a.ovj");
  std::sort(expected.begin(), expected.end());
  Pass();
  EXPECT_EQ(JobFiles(), expected);
  EXPECT_TRUE(shown_.empty());
}
#endif

}  // namespace
