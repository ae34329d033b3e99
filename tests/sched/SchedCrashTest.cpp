// End to end on Linux: the real scheduler killed at random moments, over and over, while
// job windows keep opening. Its store must stay whole and no scheduled moment may ever be
// started twice.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "history/History.h"
#include "support/SchedProgram.h"

#ifndef _WIN32
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

TEST(SchedCrashTest, KilledAtRandomMomentsItKeepsItsStoreAndStartsNoMomentTwice) {
  ASSERT_FALSE(BuildDir().empty()) << "OVSCHED_BUILD_DIR is not set";
  int h, n, s, ms;
  DecodeTime(Now(), h, n, s, ms);
  if (h == 23 && n >= 58) GTEST_SKIP() << "the windows would run into midnight";
  umask(022);
  const unsigned seed = std::random_device()();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);

  TempDir dir;
  const SchedProgram program(dir.path());
  // Other command lines make every save long enough for kills to land inside it.
  std::vector<std::string> others{"a line without an equals sign"};
  for (int i = 0; i < 4000; ++i)
    others.push_back("C:\\Other\\job" + std::to_string(i) + ".exe=2003-01-31 14:30:00");
  std::string text;
  for (const std::string& line : others) text += line + "\r\n";
  WriteBytes(program.store, text);

  // A window opens every two seconds, the first two seconds from now.
  const int kJobs = 10;
  const TDateTime now = Now();
  const int first = static_cast<int>((now - std::floor(now)) * 86400) + 3;
  std::map<std::string, std::string> moments;  // each job's tag and its stored moment
  for (int i = 0; i < kJobs; ++i) {
    const std::string tag = "job" + std::to_string(i);
    const int second = first + 2 * i;
    program.DueJob(tag + ".ovj", "1111111", SchedProgram::TimeText(second), tag);
    moments[tag] = SchedProgram::MomentText(std::floor(now) + second / 86400.0);
  }

  // The store as a kill may leave it: the other lines as they were, then at most one line
  // for each job, holding its scheduled moment.
  auto checkStore = [&](const char* when) {
    SCOPED_TRACE(when);
    const std::vector<std::string> lines = program.StoreLines();
    ASSERT_GE(lines.size(), others.size());
    ASSERT_TRUE(std::equal(others.begin(), others.end(), lines.begin()));
    std::set<std::string> seen;
    for (size_t i = others.size(); i < lines.size(); ++i) {
      // The tag is the command line's last word.
      const size_t eq = lines[i].rfind('='), blank = lines[i].rfind(' ', eq);
      ASSERT_TRUE(eq != std::string::npos && blank != std::string::npos) << lines[i];
      const std::string tag = lines[i].substr(blank + 1, eq - blank - 1);
      ASSERT_EQ(lines[i], program.Command(tag) + "=" + moments[tag]) << lines[i];
      EXPECT_TRUE(seen.insert(tag).second) << tag;
    }
  };

  // Each launch is killed a random time after its start; half of the kills aim at the
  // first pass, a second after the start, when the windows that opened meanwhile are met.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2 * kJobs + 3);
  int launches = 0;
  while (std::chrono::steady_clock::now() < end) {
    auto scheduler = program.Start();
    ASSERT_TRUE(scheduler->Started());
    const double after = launches % 2 ? std::uniform_real_distribution<>(0.9, 1.2)(random)
                                      : std::uniform_real_distribution<>(0.2, 2.5)(random);
    std::this_thread::sleep_for(std::chrono::duration<double>(after));
    scheduler->Kill();
    ++launches;
    checkStore(("after launch " + std::to_string(launches)).c_str());
  }
  // A last run that is not killed meets whatever windows are still unrecorded.
  {
    auto scheduler = program.Start();
    WaitUntil(3, [] { return false; });
    scheduler->Stop();
    int code = -1;
    EXPECT_TRUE(scheduler->WaitForExit(30, code));
    EXPECT_EQ(code, 0);
  }
  WaitUntil(1, [] { return false; });  // jobs started last have written their line
  checkStore("at the end");
  // A kill during a save leaves at most the one temporary file of each, which the next
  // save replaces; the lock file stays for the next start.
  for (const auto& entry : fs::directory_iterator(program.dir)) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "ovsched" || name == "ovsched.ico" || name == "Backup Jobs" ||
                name == "ovsched.dat" || name == "ovsched.dat.tmp" || name == "skip_paths.txt" ||
                name == "skip_paths.txt.tmp" || name == "ovsched.lock" || name == "ovsched.history")
        << name;
  }

  // Every window was recorded; a job ran at most once, and only once recorded.
  std::map<std::string, int> ran;
  for (const std::string& tag : program.Ran()) ++ran[tag];
  const std::vector<std::string> lines = program.StoreLines();
  EXPECT_EQ(lines.size(), others.size() + kJobs);
  for (const auto& [tag, count] : ran) {
    SCOPED_TRACE(tag);
    EXPECT_EQ(count, 1);
    EXPECT_TRUE(moments.count(tag));
  }
  // A kill between the record and the start costs that start, never more.
  EXPECT_GE(ran.size(), static_cast<size_t>(kJobs) / 2);

  // The run history holds no line that does not read, however the kills fell, and no start
  // twice; a kill between a start and its line costs only the line.
  const std::string history = ReadBytes(program.dir + kHistoryFileName);
  const std::vector<HistoryEntry> entries = ReadHistory(program.dir);
  EXPECT_EQ(entries.size(), static_cast<size_t>(std::count(history.begin(), history.end(), '\n')));
  std::map<std::string, int> started;
  for (const HistoryEntry& entry : entries)
    if (entry.event == HistoryEvent::kJobStarted) ++started[entry.jobFile];
  EXPECT_LE(started.size(), ran.size());
  for (const auto& [jobFile, count] : started) EXPECT_EQ(count, 1) << jobFile;
  std::printf("%d launches, %zu of %d jobs started\n", launches, ran.size(), kJobs);
}

}  // namespace
#endif
