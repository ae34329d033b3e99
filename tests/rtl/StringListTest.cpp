// String lists: index checks, name=value pairs and text files.
#include <gtest/gtest.h>

#include "support/TestUtil.h"
#include "rtl/Exception.h"
#include "rtl/StringList.h"

namespace {

// Exercises TStringList as an indexed list, as a set of name=value lines and as a text file,
// together with the line splitting of SplitLines. Wrong indexes and files that cannot be opened or
// created must raise exceptions with exact messages.
TEST(StringListTest, IndexOutsideTheListRaises) {
  TStringList list;
  list.Add("a");
  EXPECT_EQ(list.Strings(0), "a");
  try {
    list.Strings(22);
    ADD_FAILURE();
  } catch (const EListError& e) {
    EXPECT_STREQ(e.what(), "List index out of bounds (22)");
  }
  EXPECT_THROW(list.Strings(-1), EListError);
}

TEST(StringListTest, NameValuePairs) {
  TStringList list;
  list.SetText("no equals\nC:\\Run.exe=2003-01-31\nc:\\run.exe=later\nx=a=b\n");
  EXPECT_EQ(list.Values("C:\\RUN.EXE"), "2003-01-31");
  EXPECT_EQ(list.Values("x"), "a=b");
  EXPECT_EQ(list.Values("no equals"), "");
  // Names match without regard to case and the first match wins: that line takes the new spelling
  // and value, while the second one stays.
  list.SetValues("c:\\run.exe", "2003-02-01");
  list.SetValues("new", "1");
  EXPECT_EQ(list.Text(),
            "no equals\r\nc:\\run.exe=2003-02-01\r\nc:\\run.exe=later\r\nx=a=b\r\nnew=1\r\n");
}

TEST(StringListTest, LineEndings) {
  struct Case {
    const char* text;
    std::vector<std::string> lines;
  };
  // CR LF is one line end, but LF CR is two, so "a\n\r" gives an empty second line. A line end
  // that closes the text adds no further line.
  const Case cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\nb\rc\r\n\r\nd", {"a", "b", "c", "", "d"}},
      {"\n\n", {"", ""}},
      {"a\r", {"a"}},
      {"a\n\r", {"a", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.text)));
    EXPECT_EQ(SplitLines(c.text), c.lines);
  }
}

TEST(StringListTest, FilesAreWrittenWithCrLfAndReadWithAnyLineEnd) {
  TempDir dir;
  const std::string path = dir / "list.txt";
  WriteBytes(path, "one\ntwo\rthree\r\n");
  TStringList list;
  list.LoadFromFile(path);
  EXPECT_EQ(list.Count(), 3);
  // An empty last line must not get lost: it is written as a CR LF of its own.
  list.Add("");
  list.SaveToFile(path);
  EXPECT_EQ(ReadBytes(path), "one\r\ntwo\r\nthree\r\n\r\n");

  try {
    list.LoadFromFile(dir / "missing.txt");
    ADD_FAILURE();
  } catch (const EFOpenError& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot open file " + (dir / "missing.txt"));
  }
  try {
    list.SaveToFile(dir / "no\\such\\folder.txt");
    ADD_FAILURE();
  } catch (const EFCreateError& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot create file " + (dir / "no\\such\\folder.txt"));
  }
}

}  // namespace
