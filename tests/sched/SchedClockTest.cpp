// End to end on Linux: the real scheduler under a clock that is set forward and back and a
// time zone that changes to and from daylight-saving time. Each scheduler reads its own
// clock, which libfaketime takes from a file that the test rewrites while it runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>

#include "support/DirectoryTestUtil.h"
#include "support/SchedProgram.h"

#ifndef _WIN32
#include <time.h>

namespace fs = std::filesystem;

namespace {

constexpr char kFakeTime[] = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";
// Central European time: daylight-saving time from the last Sunday in March, 02:00, to
// the last Sunday in October, 03:00.
constexpr char kZone[] = "CET-1CEST,M3.5.0,M10.5.0/3";

// Seconds since 1970 of a UTC calendar moment.
double Utc(int year, int month, int day, int hour, int minute, int second) {
  tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return static_cast<double>(timegm(&t));
}

double RealNow() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// One scheduler under a clock of its own.
struct Scenario {
  const char* what;
  double startsAt;  // the fake clock when the scheduler starts (seconds since 1970, UTC)
  struct Setting {
    double after;  // real seconds after the start
    double to;     // the fake clock from then on
  };
  std::vector<Setting> settings;
  struct Job {
    const char* tag;
    int h, n, s;  // local time of day
  };
  std::vector<Job> jobs;
  std::vector<std::string> ran;  // the tags started, sorted
  TDateTime stored = 0;          // the moment stored for the first job at the end, if checked
};

// The file from which libfaketime reads the clock: an offset from the real clock.
void SetFakeClock(const std::string& file, double to) {
  const long long offset = std::llround(to - RealNow());
  WriteBytes(file + ".new", (offset < 0 ? "" : "+") + std::to_string(offset) + "\n");
  fs::rename(file + ".new", file);  // never read half written
}

TEST(SchedClockTest, ClockChangesAndDaylightSavingTime) {
  ASSERT_FALSE(BuildDir().empty()) << "OVSCHED_BUILD_DIR is not set";
  ASSERT_TRUE(fs::exists(kFakeTime)) << "libfaketime is missing: tools/setup.sh installs it";
  umask(022);
  // Passes come about a whole second after the start; the clocks are set half-way between.
  const Scenario scenarios[] = {
      // 2003-01-27 is in winter: local time is UTC + 1.
      {"the clock set forward over a window, and into another",
       Utc(2003, 1, 27, 13, 29, 57),
       {{2.5, Utc(2003, 1, 27, 13, 40, 0)}},
       {{"skipped", 14, 30, 0}, {"open", 14, 39, 0}, {"later", 14, 40, 3}},
       {"later", "open"}},
      {"the clock set back over a window it has started",
       Utc(2003, 1, 27, 13, 30, 1),
       {{2.5, Utc(2003, 1, 27, 13, 29, 59)}},
       {{"once", 14, 30, 0}, {"after", 14, 30, 5}},
       {"after", "once"},
       EncodeDate(2003, 1, 27) + EncodeTime(14, 30, 0, 0)},
      // 2003-03-30: at 02:00 local time the clocks go forward to 03:00.
      {"a job in the hour that daylight-saving time leaves out",
       Utc(2003, 3, 30, 0, 59, 57),
       {},
       {{"missing", 2, 30, 0}, {"after", 3, 0, 3}},
       {"after"}},
      // 2003-10-26: at 03:00 local time the clocks go back to 02:00. The clock is moved on
      // by an hour, from the first 02:30:01 to the second.
      {"a job in the hour that the end of daylight-saving time repeats",
       Utc(2003, 10, 26, 0, 29, 56),
       {{5.5, Utc(2003, 10, 26, 1, 30, 1)}},
       {{"repeated", 2, 30, 0}, {"second", 2, 30, 4}},
       {"repeated", "second"},
       EncodeDate(2003, 10, 26) + EncodeTime(2, 30, 0, 0)},
      // The clock ran a day ahead, and the job ran; once the clock is right again, the
      // moment stored for tomorrow does not keep it from running today.
      {"a stored moment after today, left by a clock that ran ahead",
       Utc(2003, 1, 28, 13, 29, 58),
       {{4.5, Utc(2003, 1, 27, 13, 29, 58)}},
       {{"ahead", 14, 30, 0}},
       {"ahead", "ahead"},
       EncodeDate(2003, 1, 27) + EncodeTime(14, 30, 0, 0)},
  };

  struct Run {
    std::unique_ptr<TempDir> dir;
    std::unique_ptr<SchedProgram> program;
    std::string clock;
    std::unique_ptr<ChildProcess> scheduler;
  };
  std::vector<Run> runs;
  for (const Scenario& s : scenarios) {
    Run run;
    run.dir = std::make_unique<TempDir>();
    run.program = std::make_unique<SchedProgram>(run.dir->path());
    run.clock = run.dir->path() + "clock";
    for (const Scenario::Job& job : s.jobs)
      run.program->DueJob(std::string(job.tag) + ".ovj", "1111111",
                          SchedProgram::TimeText(job.h * 3600 + job.n * 60 + job.s), job.tag);
    runs.push_back(std::move(run));
  }

  // All start together; each clock is set at its moments; all end together.
  const auto start = std::chrono::steady_clock::now();
  auto elapsed = [&start] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  const char* asan = std::getenv("ASAN_OPTIONS");
  for (size_t i = 0; i < runs.size(); ++i) {
    SetFakeClock(runs[i].clock, scenarios[i].startsAt);
    runs[i].scheduler = runs[i].program->Start({
        {"LD_PRELOAD", kFakeTime},
        {"FAKETIME_TIMESTAMP_FILE", runs[i].clock},
        {"FAKETIME_NO_CACHE", "1"},
        {"FAKETIME_DONT_FAKE_MONOTONIC", "1"},
        {"TZ", kZone},
        // A sanitizer build must accept a library loaded before its runtime.
        {"ASAN_OPTIONS",
         (asan && *asan ? std::string(asan) + ":" : "") + "verify_asan_link_order=0"},
    });
  }
  constexpr double kRunFor = 11;
  std::vector<size_t> next(runs.size(), 0);
  while (elapsed() < kRunFor) {
    for (size_t i = 0; i < runs.size(); ++i) {
      const std::vector<Scenario::Setting>& settings = scenarios[i].settings;
      if (next[i] < settings.size() && elapsed() >= settings[next[i]].after) {
        // Set as if at the planned moment, so that the clock is where the scenario says.
        SetFakeClock(runs[i].clock, settings[next[i]].to + (elapsed() - settings[next[i]].after));
        ++next[i];
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  for (Run& run : runs) run.scheduler->Stop();

  for (size_t i = 0; i < runs.size(); ++i) {
    const Scenario& s = scenarios[i];
    SCOPED_TRACE(s.what);
    int code = -1;
    EXPECT_TRUE(runs[i].scheduler->WaitForExit(30, code));
    EXPECT_EQ(code, 0);
    std::vector<std::string> ran = runs[i].program->Ran();
    std::sort(ran.begin(), ran.end());
    EXPECT_EQ(ran, s.ran);
    EXPECT_EQ(runs[i].program->Errors(), "");
    if (s.stored != 0) {
      const std::string line = runs[i].program->Command(s.jobs[0].tag) + "=";
      const std::vector<std::string> store = runs[i].program->StoreLines();
      EXPECT_NE(std::find(store.begin(), store.end(), line + SchedProgram::MomentText(s.stored)),
                store.end());
    }
  }
}

// The desktop's time zone can change while the scheduler runs (a laptop that travels):
// the clock follows it at once, without a restart.
TEST(SchedClockTest, TheClockFollowsAChangeOfTheTimeZone) {
  ScopedTimeZone zone("UTC0");
  const TDateTime before = Now();
  setenv("TZ", "<+05>-5", 1);  // changed behind the process's back
  const TDateTime after = Now();
  EXPECT_NEAR((after - before) * 24, 5, 0.01);
}

}  // namespace
#endif
