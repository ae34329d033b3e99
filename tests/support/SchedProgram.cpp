// The real scheduler in a program folder of its own.
#include "support/SchedProgram.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "rtl/StringList.h"

namespace fs = std::filesystem;

SchedProgram::SchedProgram(const std::string& root)
    : root(root),
      dir(root + NativePath("program\\")),
      exe(dir + std::string(kExpectedExeName)),
      jobs(dir + NativePath("Backup Jobs\\")),
      store(dir + kLastRunFileName),
      outbox(root + NativePath("outbox\\")),
      out(outbox + "out.txt"),
      errFile(root + "stderr.txt"),
      busSocket(root + NativePath("run\\bus")),
      probe(root + "job_probe" + fs::path(BuiltProgram("tests/job_probe")).extension().string()) {
  fs::create_directory(dir);
  fs::copy_file(BuiltProgram("ovsched"), exe);
  // The icon of its desktop notifications, where the build puts one beside it.
  std::error_code noIcon;
  // The error code takes the failure when there is no icon, where the other overload would throw.
  fs::copy_file(BuiltProgram("ovsched.ico"), dir + "ovsched.ico", noIcon);
  // A copy that every user may run, wherever the build lies.
  fs::copy_file(BuiltProgram("tests/job_probe"), probe);
  fs::create_directory(jobs);
  fs::create_directory(outbox);
  for (const char* folder : {"config", "run", "state"}) fs::create_directory(root + folder);
  // The XDG rules want the runtime folder open to its owner alone.
  fs::permissions(root + "run", fs::perms::owner_all);
}

std::string SchedProgram::Autostart() const {
  return ReadBytes(root + NativePath("config\\autostart\\orvane-scheduler.desktop"));
}

// Of `limits` only the two sizes are used; its environment, output files and user are ignored. An
// empty `program` means exe.
std::unique_ptr<ChildProcess> SchedProgram::Start(const Env& env, bool unprivileged,
                                                  const ChildProcess::Options& limits,
                                                  const std::string& program) const {
  ChildProcess::Options options;
  options.fileSizeLimit = limits.fileSizeLimit;
  options.memoryLimit = limits.memoryLimit;
  options.env = {{"XDG_CONFIG_HOME", root + "config"},
                 {"XDG_RUNTIME_DIR", root + "run"},
                 {"XDG_STATE_HOME", root + "state"},
                 {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + busSocket}};
  options.env.insert(options.env.end(), env.begin(), env.end());
  options.errFile = errFile;
  // Where no child can run as the test user, the request is dropped and the scheduler runs as the
  // current user.
  if (unprivileged && CanRunAsTestUser()) {
    options.unprivileged = true;
    // Handed over before the start, so that the scheduler can write there from its first moment.
    // The jobs folder is not in the list and keeps its owner.
    HandToTestUser({dir, root + "config", root + "run", root + "state", outbox});
  }
  return std::make_unique<ChildProcess>(program.empty() ? exe : program,
                                        std::vector<std::string>{}, options);
}

int SchedProgram::Status(const std::vector<std::string>& args, std::string& out) const {
  ChildProcess::Options options;
  options.env = {{"XDG_CONFIG_HOME", root + "config"},
                 {"XDG_RUNTIME_DIR", root + "run"},
                 {"XDG_STATE_HOME", root + "state"},
                 {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + busSocket}};
  options.outFile = root + "status-out.txt";
  std::vector<std::string> all = args;
  // The program folder goes last, after the caller's arguments.
  all.push_back(dir);
  int code = -1;
  {
    // The inner block ends the child before its output is read. If it does not exit within 120
    // seconds, the test is marked failed and the code stays -1.
    ChildProcess status(BuiltProgram("ovstatus"), all, options);
    EXPECT_TRUE(status.WaitForExit(120, code)) << "ovstatus did not end";
  }
  out = ReadBytes(options.outFile);
  // Drops the CR of Windows line ends, so tests compare the same text on both platforms.
  std::erase(out, '\r');
  return code;
}

std::unique_ptr<ChildProcess> SchedProgram::StartBackupApp(const std::string& marker,
                                                           bool unprivileged) const {
  ChildProcess::Options options;
  // The same runtime folder that Start gives the scheduler, so both processes look in one place.
  options.env = {{"XDG_RUNTIME_DIR", root + "run"}};
  options.unprivileged = unprivileged && CanRunAsTestUser();
  return std::make_unique<ChildProcess>(BuiltProgram("tests/hold_mutex"),
                                        std::vector<std::string>{kBackupAppMutex, marker}, options);
}

void SchedProgramTest::SetUp() {
  ASSERT_FALSE(BuildDir().empty()) << "OVSCHED_BUILD_DIR is not set";
  int h, n, s, ms;
  DecodeTime(Now(), h, n, s, ms);
  // From 23:58:00 on the test is skipped, which leaves at least two minutes of the day to those
  // that run.
  if (h == 23 && n >= 58) GTEST_SKIP() << "the window would run into midnight";
  UseOwnerWriteMask();
}

void SchedProgram::DueJob(const std::string& name, const std::string& days, const std::string& time,
                          const std::string& tag) const {
  WriteJobFile(jobs + name, ScheduleRecord({{"name", name},
                                            {"do_schedule", "1"},
                                            {"days", days},
                                            {"time", time},
                                            {"cmd", Command(tag)}}));
}

std::vector<std::string> SchedProgram::Ran() const {
  TStringList lines;
  lines.SetText(ReadBytes(out));
  std::vector<std::string> tags;
  // What the stand-in adds on Linux after a '|' is left out.
  for (const std::string& line : lines.Lines()) tags.push_back(line.substr(0, line.find('|')));
  return tags;
}

std::vector<std::string> SchedProgram::StoreLines() const {
  TStringList lines;
  lines.SetText(ReadBytes(store));
  return lines.Lines();
}

std::string SchedProgram::TimeText(int seconds) {
  // Loading the settings below changes process-wide state, which this object puts back on return.
  ScopedSettings restore;
  LoadRegionalSettings();
  UseSchedulerDateSettings();
  // Takes a second of the day, below 86400: 3661 splits into 1, 1 and 1, the time 01:01:01.
  return FormatDateTime("hh:nn:ss", EncodeTime(seconds / 3600, seconds / 60 % 60, seconds % 60, 0));
}

std::string SchedProgram::MomentText(TDateTime moment) {
  ScopedSettings restore;
  LoadRegionalSettings();
  UseSchedulerDateSettings();
  return DateTimeToStr(moment);
}

std::string SchedProgram::TimeIn(int seconds, std::string* stored) {
  const TDateTime at = Now() + seconds / 86400.0;
  // The fraction of the day in whole seconds, rounded down: .5 gives 43200, which is 12:00:00.
  const int second = static_cast<int>((at - std::floor(at)) * 86400);
  // Built from the same whole second as the returned text, so the two agree; the day comes from
  // `at`, so a moment past midnight gets the next date.
  if (stored) *stored = MomentText(std::floor(at) + second / 86400.0);
  return TimeText(second);
}

void Pause(double seconds) {
  // The condition is never true, so the wait runs its full time.
  WaitUntil(seconds, [] { return false; });
}

std::string SchedProgram::Command(const std::string& tag) const {
  // The quotes keep paths with spaces, such as one under a user's folder, in one piece; the tag
  // has none, so it must be a single word.
  return "\"" + probe + "\" \"" + out + "\" " + tag;
}

size_t CountOf(const std::vector<std::string>& lines, const std::string& line) {
  return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
}
