// The error log: line format, the fallback log, appending after whatever the file holds.
#include <gtest/gtest.h>

#include <filesystem>

#include "error_handler/Error_handler.h"
#include "paths/Paths.h"
#include "support/TestUtil.h"

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>

#include "support/TestUser.h"
#endif

namespace {

class ErrorHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedLog_ = LogFileName;
    savedFallback_ = FallbackLogFileName;
    FallbackLogFileName = dir_ / "fallback\\log.txt";
  }
  void TearDown() override {
    LogFileName = savedLog_;
    FallbackLogFileName = savedFallback_;
  }

  TempDir dir_;
  ScopedSettings settings_;
  ScopedClock clock_{EncodeDate(2003, 1, 31) + EncodeTime(14, 30, 5, 0)};
  std::string savedLog_, savedFallback_;
};

TEST_F(ErrorHandlerTest, AppendsTimeStampedLines) {
  struct Case {
    const char* before;  // nullptr: no file yet
    const char* message;
    const char* after;
  };
  const Case cases[] = {
      {nullptr, "pn:", "2003-01-31 14:30:05\tpn:\r\n"},
      {"", "x", "2003-01-31 14:30:05\tx\r\n"},
      {"old line", "x", "old line2003-01-31 14:30:05\tx\r\n"},
      // A message is one line: what could break it or drive a terminal shows as escapes.
      {"old\r\n", "two\r\nlines\n", "old\r\n2003-01-31 14:30:05\ttwo\\x0d\\x0alines\\x0a\r\n"},
      {"", "\x1b]0;title\x07 \x1b[2J", "2003-01-31 14:30:05\t\\x1b]0;title\\x07 \\x1b[2J\r\n"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    LogFileName = dir_ / ("log" + std::to_string(n++) + ".txt");
    if (c.before) WriteBytes(LogFileName, c.before);
    LogError(c.message);
    EXPECT_EQ(ReadBytes(LogFileName), c.after);
  }
}

TEST_F(ErrorHandlerTest, MidnightShowsTheDateAlone) {
  clock_.Set(EncodeDate(2003, 1, 31));
  LogFileName = dir_ / "log.txt";
  LogError("m");
  EXPECT_EQ(ReadBytes(LogFileName), "2003-01-31\tm\r\n");
}

TEST_F(ErrorHandlerTest, EmptyLogNameTurnsToTheFallbackLog) {
  LogFileName.clear();
#ifdef _WIN32
  // The fallback's folder exists on Windows ("C:\log.txt").
  std::filesystem::create_directory(dir_ / "fallback");
#endif
  LogError("pn:");
  EXPECT_EQ(LogFileName, FallbackLogFileName);
  LogError("again");
  EXPECT_EQ(ReadBytes(FallbackLogFileName),
            "2003-01-31 14:30:05\tpn:\r\n2003-01-31 14:30:05\tagain\r\n");
}

TEST_F(ErrorHandlerTest, ALogThatCannotBeOpenedLeavesItsLineInTheFallbackLog) {
  namespace fs = std::filesystem;
#ifdef _WIN32
  fs::create_directory(dir_ / "fallback");
#endif
  LogFileName = dir_ / "no\\such\\folder\\log.txt";
  EXPECT_NO_THROW(LogError("first"));
  LogFileName = dir_.path();  // a folder, not a file
  EXPECT_NO_THROW(LogError("second"));
  EXPECT_EQ(ReadBytes(FallbackLogFileName),
            "2003-01-31 14:30:05\tfirst\r\n2003-01-31 14:30:05\tsecond\r\n");

  // Neither can be opened: the line is dropped silently.
  fs::remove(FallbackLogFileName);
  fs::create_directory(FallbackLogFileName);
  EXPECT_NO_THROW(LogError("lost"));
}

#ifndef _WIN32
// A log that opens but takes no more (a full disk; here the file-size limit) leaves the
// line in the fallback log, as one that cannot be opened does.
TEST_F(ErrorHandlerTest, ALineTheLogCannotTakeGoesToTheFallbackLog) {
  LogFileName = dir_ / "log.txt";
  WriteBytes(LogFileName, std::string(4096, 'x'));
  const std::string answer = RunInChild([] {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4096, 4096};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("no limit");
    LogError("full");
    return ReadBytes(FallbackLogFileName);
  });
  EXPECT_EQ(answer, "2003-01-31 14:30:05\tfull\r\n");
  EXPECT_EQ(ReadBytes(LogFileName), std::string(4096, 'x'));
}
#endif

}  // namespace
