// The skip-path set: "skip_paths.txt" with the defaults, and the skip test.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "paths/Paths.h"
#include "rtl/StringList.h"
#include "support/TestUtil.h"

namespace {

// A program folder of its own; the skip-path set is rebuilt from it and restored after.
class SkipPathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedDir_ = ProgramDir;
    ProgramDir = dir_.path();
  }
  // Later tests find the default set, whatever this test put in the file.
  void TearDown() override {
    std::error_code error;
    std::filesystem::remove_all(File(), error);
    Build();
    ProgramDir = savedDir_;
  }
  std::string File() { return dir_ / "skip_paths.txt"; }
  void Build() { SkipPaths = BuildSkipPaths(); }

  static std::string Defaults() {
    std::string text;
    for (const std::string& entry : DefaultSkipPaths()) text += entry + "\r\n";
    return text;
  }

  TempDir dir_;
  std::string savedDir_;
};

TEST_F(SkipPathsTest, MissingFileIsCreatedWithTheDefaults) {
  Build();
  EXPECT_EQ(ReadBytes(File()), Defaults());
  EXPECT_EQ(SkipPaths.Size(), DefaultSkipPaths().size());
  EXPECT_EQ(SkipPaths.Holds("recycler"), 1u);
  EXPECT_EQ(SkipPaths.Holds(".exe"), 1u);
}

TEST_F(SkipPathsTest, UserLinesStayAndDefaultsAreNotAddedAgain) {
  WriteBytes(File(), "  Temp \n\nrecycler\r\n");
  const std::string expected = "  Temp \r\n\r\nrecycler\r\n" + [] {
    std::string rest;
    for (const std::string& entry : DefaultSkipPaths())
      if (entry != "RECYCLER") rest += entry + "\r\n";
    return rest;
  }();
  for (int start = 0; start < 3; ++start) {
    SCOPED_TRACE(start);
    Build();
    EXPECT_EQ(ReadBytes(File()), expected);
    EXPECT_EQ(SkipPaths.Holds("temp"), 1u);
    EXPECT_EQ(SkipPaths.Size(), DefaultSkipPaths().size() + 2);  // "temp" and ""
  }
}

TEST_F(SkipPathsTest, FilesThatCannotBeReadOrWrittenDoNotStopTheBuild) {
  // A file that cannot be written keeps its content; the set is built all the same.
  WriteBytes(File(), "Temp\r\n");
  namespace fs = std::filesystem;
  std::string kept = "Temp\r\n";
#ifdef _WIN32
  // Held open by another program that lets others read it but not write it.
  HANDLE holder = CreateFileA(File().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              0, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
#else
  fs::permissions(File(), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  if (geteuid() == 0) {
    // Permissions do not stop root: a kernel file that nobody may write stands in.
    fs::remove(File());
    fs::create_symlink("/proc/version", File());
    kept = ReadBytes(File());
  }
#endif
  Build();
#ifdef _WIN32
  CloseHandle(holder);
#endif
  EXPECT_EQ(ReadBytes(File()), kept);
  EXPECT_EQ(SkipPaths.Holds("recycler"), 1u);
  if (kept == "Temp\r\n") {
    EXPECT_EQ(SkipPaths.Holds("temp"), 1u);
  }
  fs::remove(File());

  // A "file" that cannot be read gives the defaults and is left alone.
  fs::create_directory(File());
  Build();
  EXPECT_TRUE(fs::is_directory(File()));
  EXPECT_EQ(SkipPaths.Size(), DefaultSkipPaths().size());
  fs::remove(File());
}

// The cases in Windows form: run natively with the native delimiter, and on every platform
// against a set of Windows entries with the backslash as the delimiter.
TEST_F(SkipPathsTest, SkipTest) {
  const std::string lines = " Temp \r\nC:\\Data\\Private\r\nx\r\nends\\\r\n\r\nAB\r\nDocs\\Old\r\n";
  WriteBytes(File(), NativePath(lines));
  Build();
  SkipPathSet windowsSet;
  TStringList fileLines;
  fileLines.SetText(lines);
  for (const std::string& line : fileLines.Lines()) windowsSet.Add(line);
  for (std::string entry : DefaultSkipPaths()) {
    std::replace(entry.begin(), entry.end(), PathDelim, '\\');
    windowsSet.Add(entry);
  }

  struct Case {
    const char* path;
    bool skipped;
  };
  const Case cases[] = {
      {"C:\\RECYCLER", true},
      {"D:\\Data\\recycler", true},
      {"D:\\Data\\RECYCLER\\x.txt", false},
      {"C:\\WINDOWS\\system32\\config\\SAM", true},
      {"C:\\WINDOWS\\system32\\config\\SAM.sav", false},
      {"C:\\WINDOWS\\System32\\Config\\sam", true},
      {"C:\\Documents and Settings\\Bob\\NTUSER.DAT", true},
      {"C:\\Documents and Settings\\Bob\\Local Settings\\Application "
       "Data\\Microsoft\\Windows\\UsrClass.dat",
       true},
      {"C:\\Tools\\notepad.exe", false},
      {"C:\\Tools\\.exe", true},
      {"D:\\x\\TEMP", true},
      {"D:\\x\\temporary", false},
      {"  D:\\x\\Temp  ", true},  // the path is trimmed too
      {"x", true},                // a one-character entry matches the path x alone
      {"D:\\x", false},
      {"D:\\ends", false},    // an entry ending in a delimiter matches no path ending in a name
      {"D:\\a\\\\AB", true},  // the second of two delimiters starts its own tail
      {"D:\\Docs\\Old", true},
      {"D:\\Docs\\Older", false},
      {"", false},
      {"   ", false},
      {"D:\\zq", false},  // no entry ends in "zq": the suffix filter answers at once
      // Tails exactly as long as the longest entry, and longer paths around them.
      {"C:\\Users\\Bob\\Microsoft\\Windows\\UsrClass.dat.LOG", true},
      {"Microsoft\\Windows\\UsrClass.dat.LOG", true},
      {"XMicrosoft\\Windows\\UsrClass.dat.LOG", false},
      {"C:\\XMicrosoft\\Windows\\UsrClass.dat.LOG", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(IsSkippedPath(NativePath(c.path)), c.skipped);
    EXPECT_EQ(windowsSet.Skips(c.path, '\\'), c.skipped);
  }
  // A whole path skips exactly that path; a slash is an ordinary character.
  EXPECT_TRUE(windowsSet.Skips("c:\\data\\private", '\\'));
  EXPECT_FALSE(windowsSet.Skips("E:\\C:\\Data\\Private\\x", '\\'));
  EXPECT_FALSE(windowsSet.Skips("C:/x/RECYCLER", '\\'));
#ifndef _WIN32
  EXPECT_TRUE(IsSkippedPath("/proc"));
  EXPECT_TRUE(IsSkippedPath("/sys"));
  EXPECT_FALSE(IsSkippedPath("/home/bob/proc"));
  EXPECT_FALSE(IsSkippedPath("/x\\RECYCLER"));
#endif
}

}  // namespace
