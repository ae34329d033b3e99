// End to end: the real scheduler, started as the desktop starts it, in a program folder
// of its own, with real job files, a real stand-in for the backup application and real
// jobs.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>

#include "support/SchedTestUtil.h"
#include "rtl/StringList.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace fs = std::filesystem;

namespace {

class SchedE2ETest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(BuildDir().empty()) << "OVSCHED_BUILD_DIR is not set";
    UseOwnerWriteMask();
    // The scheduler expects its own name; its folder is the program folder.
    fs::copy_file(BuiltProgram("ovsched"), exe_);
    fs::create_directory(jobs_);
    // Times in the form and regional settings the scheduler reads and writes them.
    ScopedSettings restore;
    LoadRegionalSettings();
    UseSchedulerDateSettings();
    timeSeparator_ = TimeSeparator;
    longTimeFormat_ = LongTimeFormat;
    am_ = TimeAMString;
    pm_ = TimePMString;
  }

  ChildProcess::Options Options(long long fileSizeLimit = 0) const {
    ChildProcess::Options options;
    options.env = {{"XDG_CONFIG_HOME", dir_ / "config"},
                   {"XDG_RUNTIME_DIR", dir_ / "run"},
                   {"XDG_STATE_HOME", dir_ / "state"}};
    options.errFile = dir_ / "stderr.txt";
    options.fileSizeLimit = fileSizeLimit;
    return options;
  }
  std::unique_ptr<ChildProcess> Start(long long fileSizeLimit = 0) {
#ifndef _WIN32
    fs::create_directory(dir_ / "run");
    fs::permissions(dir_ / "run", fs::perms::owner_all);
#endif
    return std::make_unique<ChildProcess>(exe_, std::vector<std::string>{}, Options(fileSizeLimit));
  }

  // Now plus some seconds, as the time of day and the moment the store records for it.
  std::string TimeIn(double seconds, std::string* stored = nullptr) {
    const TDateTime at = Now() + seconds / 86400;
    ScopedSettings restore;
    UseSchedulerDateSettings();
    TimeSeparator = timeSeparator_;
    LongTimeFormat = longTimeFormat_;
    TimeAMString = am_;
    TimePMString = pm_;
    int h, n, s, ms;
    DecodeTime(at, h, n, s, ms);
    const TDateTime moment = std::floor(at) + EncodeTime(h, n, s, 0);
    if (stored) *stored = DateTimeToStr(moment);
    return FormatDateTime("hh:nn:ss", moment);
  }
  // The window must not run into midnight while a test waits in it.
  bool NearMidnight() const {
    int h, n, s, ms;
    DecodeTime(Now(), h, n, s, ms);
    return h == 23 && n >= 58;
  }

  // The job stand-in appends a line "ran" to the file `out` when started.
  std::string ProbeCommand(const std::string& out) const {
    return "\"" + BuiltProgram("tests/job_probe") + "\" \"" + out + "\" ran";
  }
  void Job(const std::string& name, const Items& items) {
    WriteJobFile(jobs_ + name, ScheduleRecord(items));
  }
  void DueJob(const std::string& name, const std::string& time, const std::string& out) {
    Job(name, {{"name", name},
               {"do_schedule", "1"},
               {"days", "1111111"},
               {"time", time},
               {"cmd", ProbeCommand(out)}});
  }
  void IdleJob() {
    Job("idle.ovj", {{"do_schedule", "1"}, {"days", "0000000"}, {"time", "12:00"}, {"cmd", "x"}});
  }
  // Lines of a text file without their line ends.
  static std::vector<std::string> Lines(const std::string& path) {
    TStringList lines;
    lines.SetText(ReadBytes(path));
    return lines.Lines();
  }
  static size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  }

  // The autostart value that the scheduler registered: the desktop entry, or the machine's
  // Run value.
  std::string Autostart() const {
#ifdef _WIN32
    char data[4096];
    DWORD size = sizeof data;
    if (RegGetValueA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run",
                     kAppTitle, RRF_RT_REG_SZ, nullptr, data, &size) != ERROR_SUCCESS)
      return std::string();
    return data;
#else
    return ReadBytes(dir_ / "config\\autostart\\orvane-scheduler.desktop");
#endif
  }
  void SetStaleAutostart() {
#ifdef _WIN32
    const char stale[] = "C:\\old\\ovsched.exe";
    RegSetKeyValueA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run",
                    kAppTitle, REG_SZ, stale, sizeof stale);
#else
    fs::create_directories(dir_ / "config\\autostart");
    WriteBytes(dir_ / "config\\autostart\\orvane-scheduler.desktop", "stale");
#endif
  }
  bool Registered() const {
    return Autostart().find(exe_) != std::string::npos;
  }

  TempDir dir_;
  const std::string exe_ = dir_.path() + std::string(kExpectedExeName);
  const std::string jobs_ = dir_ / "Backup Jobs\\";
  const std::string store_ = dir_ / "ovsched.dat";
  const std::string out_ = dir_ / "out.txt";
  char timeSeparator_ = ':';
  std::string longTimeFormat_, am_, pm_;
};

TEST_F(SchedE2ETest, WithoutJobsItUnregistersAndEnds) {
  fs::remove(jobs_);
  SetStaleAutostart();
  auto scheduler = Start();
  int code = -1;
  ASSERT_TRUE(scheduler->WaitForExit(60, code));
  EXPECT_EQ(code, 0);
  EXPECT_EQ(Autostart(), "");
  EXPECT_FALSE(fs::exists(store_));
  EXPECT_EQ(ReadBytes(dir_ / "stderr.txt"), "");
}

TEST_F(SchedE2ETest, ASecondStartEndsAtOnceAndTheFirstRunsOn) {
  IdleJob();
  auto first = Start();
  // Registered at start with its own path.
  ASSERT_TRUE(WaitUntil(60, [&] { return Registered(); }));
  ChildProcess second(exe_, {}, Options());
  int code = -1;
  ASSERT_TRUE(second.WaitForExit(60, code));
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(first->WaitForExit(2, code));
  first->Stop();  // as the desktop ends it at log-off
  ASSERT_TRUE(first->WaitForExit(30, code));
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(Registered());
  EXPECT_EQ(ReadBytes(dir_ / "stderr.txt"), "");
}

TEST_F(SchedE2ETest, ADueJobRunsOnceAndItsMomentIsStored) {
  if (NearMidnight()) GTEST_SKIP() << "the window would run into midnight";
  std::string stored;
  DueJob("daily.ovj", TimeIn(4, &stored), out_);
  auto scheduler = Start();
  ASSERT_TRUE(WaitUntil(60, [&] { return fs::exists(out_); }));
  // Further passes inside the window start nothing more.
  WaitUntil(4, [] { return false; });
  EXPECT_EQ(Lines(out_).size(), 1u);
  EXPECT_EQ(ReadBytes(store_), ProbeCommand(out_) + "=" + stored + "\r\n");
  EXPECT_EQ(ReadBytes(dir_ / "stderr.txt"), "");
}

TEST_F(SchedE2ETest, AJobAddedWhileTheBackupApplicationRunsIsPickedUp) {
  if (NearMidnight()) GTEST_SKIP() << "the window would run into midnight";
  IdleJob();
  auto scheduler = Start();
  ASSERT_TRUE(WaitUntil(60, [&] { return Registered(); }));
  WaitUntil(3, [] { return false; });  // the passes of the start are over

  const std::string marker = dir_ / "held";
  ChildProcess backupApp(BuiltProgram("tests/hold_mutex"), {"QuckkyIpyds_3j44730z137", marker},
                         Options());
  ASSERT_TRUE(WaitUntil(60, [&] { return fs::exists(marker); }));
  DueJob("new.ovj", TimeIn(2), out_);
  EXPECT_TRUE(WaitUntil(30, [&] { return fs::exists(out_); }));
  fs::remove(marker);
  int code = -1;
  EXPECT_TRUE(backupApp.WaitForExit(30, code));
  EXPECT_EQ(Lines(out_).size(), 1u);
}

// While its jobs are quiet the scheduler need not look at them every second, yet it must
// still see the backup application start: again, too, when its first run left its lock
// file behind (Linux), so that the second start changes no name in the lock folder.
TEST_F(SchedE2ETest, TheBackupApplicationStartingAgainIsSeenWhileTheJobsAreQuiet) {
  if (NearMidnight()) GTEST_SKIP() << "the window would run into midnight";
  IdleJob();
  auto scheduler = Start();
  ASSERT_TRUE(WaitUntil(60, [&] { return Registered(); }));

  const std::string marker = dir_ / "held";
  auto runBackupApp = [&] {
    return std::make_unique<ChildProcess>(
        BuiltProgram("tests/hold_mutex"),
        std::vector<std::string>{"QuckkyIpyds_3j44730z137", marker}, Options());
  };
  auto first = runBackupApp();
  ASSERT_TRUE(WaitUntil(60, [&] { return fs::exists(marker); }));
  fs::remove(marker);
  int code = -1;
  ASSERT_TRUE(first->WaitForExit(30, code));
  WaitUntil(14, [] { return false; });  // the passes that read the list after it are over

  auto second = runBackupApp();
  ASSERT_TRUE(WaitUntil(60, [&] { return fs::exists(marker); }));
  DueJob("new.ovj", TimeIn(2), out_);
  EXPECT_TRUE(WaitUntil(30, [&] { return fs::exists(out_); }));
  fs::remove(marker);
  EXPECT_TRUE(second->WaitForExit(30, code));
}

TEST_F(SchedE2ETest, FaultsAreReportedOnceAndLoggedWhileTheGoodJobRuns) {
  if (NearMidnight()) GTEST_SKIP() << "the window would run into midnight";
  WriteJobFile(jobs_ + "short.ovj", "do_schedule=1", 21);
  Job("nodays.ovj", {{"do_schedule", "1"}, {"time", "12:00"}, {"cmd", "x"}});
  DueJob("good.ovj", TimeIn(4), out_);
  auto scheduler = Start();
  ASSERT_TRUE(WaitUntil(60, [&] { return fs::exists(out_); }));
  WaitUntil(3, [] { return false; });
  EXPECT_EQ(Lines(out_).size(), 1u);

  const std::string shortFault = "Job file " + jobs_ + "short.ovj: List index out of bounds (22)";
  const std::string maskFault =
      "Job file " + jobs_ + "nodays.ovj: Range check error: days \"\" has no position ";
  const std::string log = ReadBytes(dir_ / "log.txt");
  EXPECT_EQ(Count(log, "\t" + shortFault + "\r\n"), 1u) << log;
  EXPECT_EQ(Count(log, "\t" + maskFault), 1u) << log;
#ifndef _WIN32
  const std::string err = ReadBytes(dir_ / "stderr.txt");
  EXPECT_EQ(Count(err, "Orvane Scheduler: " + shortFault + "\n"), 1u) << err;
  EXPECT_EQ(Count(err, "Orvane Scheduler: " + maskFault), 1u) << err;
  EXPECT_EQ(Lines(dir_ / "stderr.txt").size(), 2u) << err;
#endif
}

TEST_F(SchedE2ETest, AStoreThatCannotBeWrittenKeepsTheJobFromStarting) {
  if (NearMidnight()) GTEST_SKIP() << "the window would run into midnight";
  std::string old;
  for (int i = 0; i < 40; ++i) old += "C:\\Other\\job" + std::to_string(i) + ".exe=2003-01-31\r\n";
  WriteBytes(store_, old);
  DueJob("daily.ovj", TimeIn(3), out_);
#ifdef _WIN32
  // The store is replaced through a temporary file of this name: a folder there stops it.
  fs::create_directory(store_ + ".tmp");
  auto scheduler = Start();
#else
  // No file larger than the old store may be written.
  auto scheduler = Start(static_cast<long long>(old.size()) + 8);
#endif
  const std::string fault = "Cannot create file " + store_;
  ASSERT_TRUE(
      WaitUntil(60, [&] { return ReadBytes(dir_ / "log.txt").find(fault) != std::string::npos; }));
  WaitUntil(3, [] { return false; });
  EXPECT_FALSE(fs::exists(out_));
  EXPECT_EQ(ReadBytes(store_), old);
  EXPECT_EQ(Count(ReadBytes(dir_ / "log.txt"), fault), 1u);
#ifndef _WIN32
  EXPECT_EQ(Count(ReadBytes(dir_ / "stderr.txt"), "Orvane Scheduler: " + fault), 1u);
#endif
}

}  // namespace
