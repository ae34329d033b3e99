// Program paths: folder and drive parts, the program directory rule, and the names that
// a real executable resolves at start-up.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "error_handler/Error_handler.h"
#include "paths/Paths.h"
#include "sched/SharedValues.h"
#include "support/TestUtil.h"

namespace {

// Both slash kinds count as separators on every platform, and the cut falls after the last one of
// either kind: "a/b\c" gives "a/b\". The separator stays in the result, so a file name can be
// appended directly; a name without one gives an empty string.
TEST(PathsTest, FolderPart) {
  const char* cases[][2] = {
      {"a/b\\c", "a/b\\"},
      {"a\\b/c", "a\\b/"},
      {"abc", ""},
      {"", ""},
      {"C:\\x\\", "C:\\x\\"},
      {"/usr/bin/ovsched", "/usr/bin/"},
      {"\\", "\\"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c[0]);
    EXPECT_EQ(FolderPart(c[0]), c[1]);
  }
}

// The delimiter is passed in, so the Windows forms are checked on Linux too. A network path's
// drive is its server and share, without the backslash that follows; a lone leading backslash
// names no drive.
TEST(PathsTest, DrivePart) {
  const char* cases[][2] = {
      {"C:\\WINDOWS\\", "C:"},
      {"d:", "d:"},
      {"\\\\server\\share\\WINDOWS\\", "\\\\server\\share"},
      {"\\\\server\\share", "\\\\server\\share"},
      {"\\\\server", "\\\\server"},
      {"\\", ""},
      {"WINDOWS\\", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c[0]);
    EXPECT_EQ(DrivePart(c[0], '\\'), c[1]);
  }
}

// Sends log output to a file in a temporary folder and fixes the clock, so tests can compare whole
// log lines, time stamp included.
class ProgramDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedLog_ = LogFileName;
    savedFallback_ = FallbackLogFileName;
    // With no log name set, messages go to the fallback file, where Log() looks for them.
    LogFileName.clear();
    FallbackLogFileName = dir_ / "fallback.txt";
  }
  // These names are globals and logging itself changes LogFileName, so both are put back for the
  // tests that follow.
  void TearDown() override {
    LogFileName = savedLog_;
    FallbackLogFileName = savedFallback_;
  }
  std::string Log() { return ReadBytes(FallbackLogFileName); }

  TempDir dir_;
  ScopedSettings settings_;
  ScopedClock clock_{EncodeDate(2003, 1, 31) + EncodeTime(8, 0, 0, 0)};
  std::string savedLog_, savedFallback_;
};

// The name is compared without regard to case. The Windows directory lies on another drive than
// the executable, so a wrong fallback would show as C: instead of D:.
TEST_F(ProgramDirTest, ExpectedNameKeepsItsFolder) {
  const std::string expected(kExpectedExeName);
  const std::string cases[] = {
      "D:\\Tools\\" + expected,
      "D:\\Tools\\" + LowerCase(expected),
      "D:\\Tools\\" +
          [&] {
            std::string upper = expected;
            // The cast matters because std::toupper is undefined for negative char values.
            for (char& c : upper)
              c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            return upper;
          }(),
#ifdef _WIN32
      "D:\\Tools\\.exe",  // the empty program name followed by ".exe"
      "D:\\Tools\\OvSched.Exe",
#endif
  };
  for (const std::string& exe : cases) {
    SCOPED_TRACE(exe);
    EXPECT_EQ(ProgramDirFor(exe, "C:\\WINDOWS", '\\'), "D:\\Tools\\");
  }
  EXPECT_EQ(Log(), "");
}

// The fallback is drive, backslash, program name, backslash. With an empty program name,
// "E:\WINNT" therefore gives "E:" and two backslashes, while an empty Windows directory gives just
// one. The second and third names show that the whole file name must match, not only its
// beginning.
TEST_F(ProgramDirTest, OtherNamesFallBackToTheWindowsDrive) {
  struct Case {
    const char* exe;
    const char* windowsDir;
    const char* dir;
  };
  const Case cases[] = {
      {"D:\\Tools\\scheduler.exe", "C:\\WINDOWS", "C:\\\\"},
      {"D:\\Tools\\ovsched.exe.bak", "E:\\WINNT", "E:\\\\"},
      {"D:\\Tools\\ovsched2.exe", "\\\\server\\share\\WINDOWS", "\\\\server\\share\\\\"},
      {"D:\\Tools\\other.exe", "", "\\"},  // no Windows directory
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.exe);
    EXPECT_EQ(ProgramDirFor(c.exe, c.windowsDir, '\\'), c.dir);
  }
  // One "pn:" line per fallback, in the fallback log, which the log name now holds.
  EXPECT_EQ(Log(),
            "2003-01-31 08:00:00\tpn:\r\n2003-01-31 08:00:00\tpn:\r\n"
            "2003-01-31 08:00:00\tpn:\r\n2003-01-31 08:00:00\tpn:\r\n");
  EXPECT_EQ(LogFileName, FallbackLogFileName);
}

// With '/' as delimiter the Windows directory plays no part: "/ovsched2" gives "/". The "pn:" line
// is still logged for each such name.
TEST_F(ProgramDirTest, OnLinuxOtherNamesUseTheirOwnFolder) {
  for (const char* exe : {"/opt/tools/scheduler", "/opt/tools/ovsched.bak", "/ovsched2"}) {
    SCOPED_TRACE(exe);
    const std::string dir = ProgramDirFor(exe, "", '/');
    EXPECT_EQ(dir, std::string(exe).substr(0, std::string(exe).rfind('/') + 1));
  }
  EXPECT_EQ(Log(), "2003-01-31 08:00:00\tpn:\r\n2003-01-31 08:00:00\tpn:\r\n"
                   "2003-01-31 08:00:00\tpn:\r\n");
}

#ifdef _WIN32
TEST_F(ProgramDirTest, FallbackFolderIsCreatedOnTheWindowsDrive) {
  // With a program name the fallback is a folder of that name on the drive's root.
  const std::string saved = ProgramName;
  // ProgramName is a global, so it is set just for this call and restored before the checks.
  ProgramName = "ovsched-test-fallback";
  const std::string dir = ProgramDirFor("D:\\Tools\\x.exe", "C:\\WINDOWS", '\\');
  ProgramName = saved;
  EXPECT_EQ(dir, "C:\\ovsched-test-fallback\\");
  EXPECT_TRUE(std::filesystem::is_directory(dir));
  // The call makes a real folder on drive C:, which must not outlive the test.
  std::filesystem::remove(dir);
}
#endif

// The real start-up: a copy of a small program that resolves the names, under the
// expected name, in a folder of its own.
TEST(ResolvePathsTest, ResolvesOnceFromTheExecutablesFolder) {
  const char* build = std::getenv("OVSCHED_BUILD_DIR");
  // Stops here when the variable is missing, since building a std::string from a null pointer is
  // undefined.
  ASSERT_NE(build, nullptr) << "OVSCHED_BUILD_DIR is not set";
  TempDir dir;
#ifdef _WIN32
  const std::string probe = std::string(build) + "\\tests\\paths_probe.exe";
#else
  const std::string probe = std::string(build) + "/tests/paths_probe";
#endif
  // The name is appended without a delimiter, so this relies on dir.path() ending in one.
  const std::string exe = dir.path() + std::string(kExpectedExeName);
  std::filesystem::copy_file(probe, exe);
  const std::string out = dir / "names.txt";
  // The inner quotes keep paths with spaces whole for the shell.
  std::string command = "\"" + exe + "\" > \"" + out + "\"";
#ifdef _WIN32
  command = "\"" + command + "\"";  // cmd /c strips the outer pair
#endif
  ASSERT_EQ(std::system(command.c_str()), 0);

  const std::string p = dir.path();
  // The Windows parts differ between machines, so they are computed here; the other names are
  // fixed or follow from the probe's folder.
  const std::string windows = GetWindowsDir() + PathDelim;
  std::string expected = "WindowsDir=" + windows + "\n";
  expected += "WindowsDrive=" + DrivePart(windows) + "\n";
  expected += "RegExportFileName=" + DrivePart(windows) + PathDelim + "ORVANE.REG\n";
  expected += "ProgramDir=" + p + "\n";
  expected += "TempFilesDir=" + p + "Temporary Files" + PathDelim + "\n";
  expected += "JobsDir=" + p + "Backup Jobs" + PathDelim + "\n";
  expected += "JobExt=.ovj\n";
  expected += "LogFileName=" + p + "log.txt\n";
  expected += "BackupAppMutexName=QuckkyIpyds_3j44730z137\n";
  expected += "second call: unchanged\n";
  std::string names = ReadBytes(out);
  // On Windows the probe's text-mode output ends lines in "\r\n"; dropping '\r' lets one expected
  // text serve both platforms.
  std::erase(names, '\r');
  EXPECT_EQ(names, expected);
  // The probe renames the first skip list to this before resolving again, so finding the entry
  // here shows that the first resolution wrote it.
  EXPECT_NE(ReadBytes(dir / "skip_paths.first").find("RECYCLER\r\n"), std::string::npos);
}

}  // namespace
