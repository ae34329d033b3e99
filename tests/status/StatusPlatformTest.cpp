// What the status command asks of the system: how it would start a command line (found out
// without starting it), the local clock's changes, and the width of the terminal it writes to.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

#include "support/DirectoryTestUtil.h"
#include "support/TestUtil.h"
#include "platform/Console.h"
#include "platform/Launch.h"
#include "platform/TimeZone.h"
#include "status/Status.h"
#include "rtl/Text.h"

namespace fs = std::filesystem;

namespace {

#ifndef _WIN32
// PATH set for the test's lifetime.
class ScopedPath {
 public:
  explicit ScopedPath(const std::string& path) {
    const char* old = std::getenv("PATH");
    saved_ = old ? old : "";
    setenv("PATH", path.c_str(), 1);
  }
  ~ScopedPath() { setenv("PATH", saved_.c_str(), 1); }

 private:
  std::string saved_;
};

// Under a zone with daylight saving, the next windows from moments around the changes of
// 2026 (Central Europe: 29 March 02:00 to 03:00, 25 October 03:00 back to 02:00), with the
// changes the zone's rules give from each moment on.
TEST(StatusPlatformTest, NextWindowsUnderAZoneWithDaylightSaving) {
  ScopedTimeZone zone("Europe/Berlin");
  ScopedSettings settings;
  constexpr Millis kUnixDay0 = 25569LL * kDayMillis;
  struct Case {
    const char* what;
    int64_t unixNow;
    const char* time;
    const char* window;
    long long secondsUntil;
  };
  const Case cases[] = {
      {"a time in the skipped hour", 1774738800 /* 03-29 00:00 CET */, "02:30",
       "2026-03-30 02:30", 25 * 3600 + 1800},
      {"a window reaching out of the skipped hour", 1774738800, "02:58", "2026-03-29 03:00", 7200},
      {"the repeated hour before its first pass", 1792882800 /* 10-25 01:00 CEST */, "02:30",
       "2026-10-25 02:30", 5400},
      {"a job that missed the first pass", 1792889400 /* 10-25 02:50 CEST */, "02:30",
       "2026-10-25 02:30", 2400},
      {"in the second pass", 1792893000 /* 10-25 02:50 CET */, "02:30", "2026-10-26 02:30",
       23 * 3600 + 2400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Millis now = (c.unixNow + platform::LocalOffsetAt(c.unixNow)) * 1000 + kUnixDay0;
    ScheduledJob job;
    job.days = "1111111";
    job.time = c.time;
    job.cmd = job.key = "backup";
    job.timeReadable = TryStrToDateTime(job.time, job.timeValue);
    job.timeMillis = ToMillis(job.timeValue);
    const WindowSearch search = NextWindows(job, LastRunStore(), now, 1,
                                            ClockChanges(c.unixNow, c.unixNow + 366LL * 86400));
    ASSERT_EQ(search.windows.size(), 1u);
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn",
                             static_cast<TDateTime>(search.windows[0].opens) / kDayMillis),
              c.window);
    EXPECT_EQ(search.windows[0].wait / 1000, c.secondsUntil);
  }
}

TEST(StatusPlatformTest, FindsTheProgramAsPosixSpawnpWould) {
  TempDir dir;
  fs::create_directories(dir / "plain");
  fs::create_directories(dir / "runnable");
  WriteBytes(dir / "plain\\prog", "#!/bin/sh\n");
  WriteBytes(dir / "runnable\\prog", "#!/bin/sh\n");
  WriteBytes(dir / "plain\\only", "#!/bin/sh\n");
  fs::permissions(dir / "runnable\\prog", fs::perms::owner_all);
  const ScopedPath path(dir / "plain" + ":" + (dir / "runnable"));

  struct Case {
    std::string line;
    std::vector<std::string> words;
    std::string program;
    std::string reason;
  };
  const Case cases[] = {
      {"prog 'a b' \"c\\\"d\" e\\ f", {"prog", "a b", "c\"d", "e f"}, dir / "runnable\\prog", ""},
      {"only --x", {"only", "--x"}, "", "Permission denied"},
      {"nowhere --x", {"nowhere", "--x"}, "", "No such file or directory"},
      {dir / "runnable\\prog", {dir / "runnable\\prog"}, dir / "runnable\\prog", ""},
      {dir / "plain\\prog", {dir / "plain\\prog"}, "", "Permission denied"},
      {dir / "runnable", {dir / "runnable"}, "", "Permission denied"},
      {"", {}, "", "the command line names no program"},
      {"prog 'open", {}, "", "a single quote is not closed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const platform::CommandCheck check = platform::CheckCommand(c.line, dir.path());
    EXPECT_EQ(check.words, c.words);
    EXPECT_EQ(check.program, c.program);
    EXPECT_EQ(check.reason, c.reason);
  }
}

// The table is laid out for the terminal that standard output shows in, at its width, and
// not wrapped for a pipe.
TEST(StatusPlatformTest, TheOutputIsAsWideAsItsTerminal) {
  const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  ASSERT_EQ(grantpt(terminal), 0);
  ASSERT_EQ(unlockpt(terminal), 0);
  const int shown = open(ptsname(terminal), O_RDWR | O_NOCTTY);
  ASSERT_GE(shown, 0);
  winsize size{};
  size.ws_row = 24;
  size.ws_col = 80;
  ASSERT_EQ(ioctl(shown, TIOCSWINSZ, &size), 0);
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);

  std::fflush(stdout);
  const int saved = dup(STDOUT_FILENO);
  dup2(shown, STDOUT_FILENO);
  const size_t onTerminal = platform::OutputColumns();
  dup2(pipeEnds[1], STDOUT_FILENO);
  const size_t onPipe = platform::OutputColumns();
  dup2(saved, STDOUT_FILENO);
  for (int fd : {saved, shown, terminal, pipeEnds[0], pipeEnds[1]}) close(fd);
  EXPECT_EQ(onTerminal, 80u);
  EXPECT_EQ(onPipe, 0u);
}
#else
TEST(StatusPlatformTest, FindsTheProgramAsWinExecWould) {
  TempDir dir;
  fs::create_directories(dir / "dir with blanks");
  WriteBytes(dir / "dir with blanks\\prog.exe", "MZ");
  WriteBytes(dir / "beside.exe", "MZ");
  const std::string prog = dir / "dir with blanks\\prog.exe";

  struct Case {
    std::string line;
    std::string program;  // empty when none is found
  };
  const Case cases[] = {
      {"\"" + prog + "\" --full", prog},
      {dir / "dir with blanks\\prog --full", prog},  // each blank tried as the name's end
      {dir / "dir with blanks\\prog.exe", prog},
      {"beside /x", dir / "beside.exe"},  // the scheduler's own folder
      {"\"" + (dir / "dir with blanks\\none.exe") + "\"", ""},
      {"no-such-program-ovstatus", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const platform::CommandCheck check = platform::CheckCommand(c.line, dir.path());
    EXPECT_TRUE(check.words.empty());
    EXPECT_TRUE(SameText(check.program, c.program)) << check.program;
    EXPECT_EQ(check.reason.empty(), !c.program.empty()) << check.reason;
  }
}
#endif

}  // namespace
