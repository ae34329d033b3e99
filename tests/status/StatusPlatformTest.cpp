// How the system would start a command line, found out without starting it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "support/TestUtil.h"
#include "platform/Launch.h"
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
