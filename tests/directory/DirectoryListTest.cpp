// Folder entry lists: the entry record field by field, names, attributes, sizes, times,
// modes, skipped entries and the listing cache.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "directory/Directory.h"
#include "directory/DirectoryInternal.h"
#include "platform/FolderEnum.h"
#include "platform/TimeZone.h"
#include "rtl/DisplayText.h"
#include "support/DirectoryTestUtil.h"

namespace {

namespace fs = std::filesystem;

// Runs each test in its own temporary folder under a fixed time zone, so that local times can be
// written out as text. Names come back in enumeration order, which is not fixed; tests with
// several entries pass them through Sorted or look them up by name.
class DirectoryListTest : public ::testing::Test {
 protected:
  // The local text of a UTC moment, under the bias in force now.
  static std::string LocalText(uint64_t fileTime) {
    // The bias is in minutes and is what UTC has over local time, so "XXX-2" gives -120 and the
    // local text lies two hours later.
    return DateTimeToStr(FileTimeToLocalDateTime(fileTime, platform::TimeZoneBias()));
  }
  std::vector<std::string> Names(const std::string& path, int mode, int useCache) {
    return EntryNames(FDirectory(path, mode, useCache));
  }
  static std::vector<std::string> Sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
  }

  // Two hours ahead of UTC, without daylight saving (Linux; Windows keeps its own zone).
  ScopedTimeZone zone_{"XXX-2"};
  ScopedSettings settings_;
  ScopedDirectoryUnit unit_;
  TempDir dir_;
};

// The six numbers of the times group.
std::vector<std::string> TimeHalves(const std::string& record) {
  // The group is a token list nested in the record: the outer Tokens yields the text of the field,
  // the inner one splits it. Items 0 and 1 are the creation time, 2 and 3 the last access, 4 and 5
  // the last write.
  return Tokens(Tokens(record).Get("times")).items.Lines();
}

// Splits a 64-bit file time as the records do, low 32 bits first: 0x100000002 gives "2" and "1".
std::vector<std::string> Halves(uint64_t fileTime) {
  return {std::to_string(static_cast<uint32_t>(fileTime)),
          std::to_string(static_cast<uint32_t>(fileTime >> 32))};
}

TEST_F(DirectoryListTest, RecordOfAFileAndOfAFolder) {
  const std::string folder = dir_ / "Backup Jobs\\";
  MakeTree(folder, {{"Daily.ovj", 512}, {"Sub\\inner.txt", 1000}});
  const uint64_t written = FileTimeOf(2004, 5, 17, 12, 3, 22);
  const uint64_t read = FileTimeOf(2004, 6, 1, 8, 0, 0);
  // The times are set after the tree is complete, because creating inner.txt changes the last
  // write time of Sub.
  SetFileTimes(folder + "Daily.ovj", read, written);
  SetFileTimes(folder + "Sub", read, written);
#ifdef _WIN32
  const std::string lastWrite = LocalText(written);
#else
  // 12:03:22 UTC is 14:03:22 in the fixture's zone. Comparing LocalText with a fixed text also
  // checks the helper that the Windows branch relies on.
  const std::string lastWrite = "2004-05-17 14:03:22";
  EXPECT_EQ(LocalText(written), lastWrite);
#endif

  // Lists the folder afresh and checks both records against the folder size expected at that
  // moment. It runs twice, before and after the size of Sub is known.
  auto check = [&](const std::string& folderSize) {
    FDirectory list(folder, 0, 0);
    ASSERT_EQ(list.entries.Count(), 2);
    std::string file = list.Entry(0), sub = list.Entry(1);
    // The two entries may come in either order, so they are swapped into place by their type.
    if (Tokens(file).Get("type") == "dir") std::swap(file, sub);
    const std::string path = EscapeField(folder);
    // Compared only up to the times group, since the test does not set the creation time and
    // cannot know its numbers.
    EXPECT_EQ(file.substr(0, file.find(",times={")),
              "name=Daily.ovj,type=file,size=512,path=" + path + ",last_write=" + lastWrite +
                  ",archive=true,attrib=32");
    EXPECT_EQ(sub.substr(0, sub.find(",times={")), "name=Sub,type=dir,size=" + folderSize +
                                                       ",path=" + path +
                                                       ",last_write=" + lastWrite + ",attrib=16");
    for (const std::string& record : {file, sub}) {
      SCOPED_TRACE(record);
      // Six numbers, each followed by a comma: creation, last access, last write.
      EXPECT_EQ(record.substr(record.size() - 2), ",}");
      const std::vector<std::string> halves = TimeHalves(record);
      ASSERT_EQ(halves.size(), 6u);
      EXPECT_FALSE(halves[0].empty());
      EXPECT_EQ(std::vector<std::string>(halves.begin() + 2, halves.begin() + 4), Halves(read));
      EXPECT_EQ(std::vector<std::string>(halves.begin() + 4, halves.end()), Halves(written));
    }
  };
  // A folder's size shows only once the size cache holds a positive total for it.
  check("");
  int32_t count = 0;
  // Adding up Sub puts its total, the 1000 bytes of inner.txt, into the size cache; the second
  // check then finds that number in the record even though its listing is uncached.
  EXPECT_EQ(GetDirSize(folder + "Sub", 0, count, ""), 1000);
  SetFileTimes(folder + "Sub", read, written);  // reading the folder set its access time
  check("1000");
}

// The local text of one entry's last write, listed alone in a folder of its own.
std::string ListedLastWrite(const std::string& folder, uint64_t written) {
  MakeFile(folder + "f.txt", 1);
  SetFileTimes(folder + "f.txt", written, written);
  FDirectory list(folder, 0, 0);
  // Anything other than exactly one entry gives a text that no date can equal, so the caller's
  // comparison fails instead of reading a missing record.
  return list.entries.Count() == 1 ? Tokens(list.Entry(0)).Get("last_write") : "(none)";
}

TEST_F(DirectoryListTest, FileWrittenAtLocalMidnightShowsTheDateAlone) {
  const int64_t bias = platform::TimeZoneBias();
  // 600000000 is one minute in file time units of 100 nanoseconds. With a bias of -120 the file is
  // written at 22:00 UTC on 16 May, which is midnight on 17 May local time; a time of exactly
  // midnight is left out of the text.
  EXPECT_EQ(ListedLastWrite(dir_.path(), FileTimeOf(2004, 5, 17, 0, 0, 0) + bias * 600000000),
            "2004-05-17");
}

// The rows cross the two places where the arithmetic is delicate: file time 0 in 1601, and day 0
// of TDateTime, 1899-12-30, before which values are negative. There the fraction still counts
// forward from midnight, so 18:00 on 1899-12-29 is -1.75. With a bias of -360 the same moment
// moves six hours on and becomes day 0 itself, shown as a date alone.
TEST_F(DirectoryListTest, OldFileTimesConvertExactly) {
  struct Case {
    int y, m, d, h, n, s;  // UTC
    int bias;              // minutes; UTC = local + bias
    const char* local;
  };
  const Case cases[] = {
      {1601, 1, 1, 0, 0, 0, 0, "1601-01-01"},
      {1601, 1, 1, 0, 0, 0, -120, "1601-01-01 02:00:00"},
      {1850, 6, 15, 12, 0, 0, 0, "1850-06-15 12:00:00"},
      {1850, 6, 15, 12, 0, 0, -120, "1850-06-15 14:00:00"},
      {1850, 6, 15, 23, 0, 0, -120, "1850-06-16 01:00:00"},
      {1850, 6, 15, 1, 30, 15, 120, "1850-06-14 23:30:15"},
      {1899, 12, 29, 18, 0, 0, 0, "1899-12-29 18:00:00"},
      {1899, 12, 29, 18, 0, 0, -360, "1899-12-30"},
      {1899, 12, 29, 23, 0, 0, -120, "1899-12-30 01:00:00"},
      {1899, 12, 30, 0, 0, 0, 0, "1899-12-30"},
      {1899, 12, 30, 1, 0, 0, 120, "1899-12-29 23:00:00"},
      {1900, 3, 1, 0, 0, 0, 0, "1900-03-01"},
      {1900, 3, 1, 6, 30, 15, 300, "1900-03-01 01:30:15"},
      {2004, 5, 17, 12, 3, 22, -120, "2004-05-17 14:03:22"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.local);
    const uint64_t fileTime = FileTimeOf(c.y, c.m, c.d, c.h, c.n, c.s);
    EXPECT_EQ(DateTimeToStr(FileTimeToLocalDateTime(fileTime, c.bias)), c.local);
    // Milliseconds come through as well, on either side of day 0.
    int hour, min, sec, msec;
    // 2500000 units of 100 nanoseconds are 250 milliseconds. No row carries the sum into the next
    // second, so the same 250 is expected throughout.
    DecodeTime(FileTimeToLocalDateTime(fileTime + 2500000, c.bias), hour, min, sec, msec);
    EXPECT_EQ(msec, 250);
  }
}

TEST_F(DirectoryListTest, EveryEntryGetsTheBiasInForceWhenListing) {
#ifndef _WIN32
  // A zone with daylight saving: a winter and a summer entry still get the same shift.
  ScopedTimeZone zone("EST5EDT,M3.2.0,M11.1.0");
#endif
  // Noon UTC as a local time of day, a fraction of 1440 minutes. Under EST the bias is 300, which
  // gives 07:00; under daylight time it is 240, which gives 08:00. Both files must show the same
  // hour, whichever bias holds when the test runs.
  const TDateTime noon = EncodeTime(12, 0, 0, 0) - platform::TimeZoneBias() / 1440.0;
  // ListedLastWrite expects its file to be alone in the folder, so the two files get a folder
  // each.
  fs::create_directories(dir_ / "winter");
  fs::create_directories(dir_ / "summer");
  EXPECT_EQ(ListedLastWrite(dir_ / "winter\\", FileTimeOf(2004, 1, 15, 12, 0, 0)),
            DateTimeToStr(EncodeDate(2004, 1, 15) + noon));
  EXPECT_EQ(ListedLastWrite(dir_ / "summer\\", FileTimeOf(2004, 7, 15, 12, 0, 0)),
            DateTimeToStr(EncodeDate(2004, 7, 15) + noon));
}

TEST_F(DirectoryListTest, ReservedCharactersInNamesAndPathsAreEscaped) {
  const std::string folder = dir_ / "x,y#{z}\\";
  MakeTree(folder, {{"a,b{c}#d.ovj", 3}, {"plain.ovj", 1}});
  FDirectory list(folder, 0, 0);
  ASSERT_EQ(list.entries.Count(), 2);
  for (int i = 0; i < 2; ++i) {
    const std::string& record = list.Entry(i);
    SCOPED_TRACE(record);
    Tokens tokens(record);
    // The commas on both sides make sure the escaped path fills the whole field and does not spill
    // into a neighbouring one.
    EXPECT_NE(record.find(",path=" + EscapeField(folder) + ","), std::string::npos);
    EXPECT_EQ(tokens.Get("path"), folder);
    // The size tells the files apart without relying on the name, which is what is being tested
    // here.
    if (tokens.Get("size") == "3") {
      // The first 18 characters are the whole name field with its closing comma, in which ",",
      // "{", "}" and "#" appear as "|", "<", ">" and "*".
      EXPECT_EQ(record.substr(0, 18), "name=a|b<c>*d.ovj,");
      EXPECT_EQ(tokens.Get("name"), "a,b{c}#d.ovj");
    }
    // Written back and parsed again, the record reads the same.
    EXPECT_EQ(Tokens(tokens.Text()).items.Lines(), tokens.items.Lines());
  }
}

#ifndef _WIN32
TEST_F(DirectoryListTest, EveryLinuxNameReadsBackExactlyOrIsLeftOut) {
  struct Case {
    std::string name;
    bool carried;  // false: control codes 1 to 4 stand for escaped characters in records
  };
  // Besides the reserved characters, the names have blanks and tabs at either end, quotes, line
  // breaks and bytes that are not valid UTF-8. Each of these could be lost if a record were
  // trimmed, unquoted or converted on the way.
  const Case cases[] = {
      {"Daily.ovj", true},
      {"Daily.ovj ", true},
      {" Daily.ovj", true},
      {"  ", true},
      {"q\"d", true},
      {"\"quoted\"", true},
      {"end\"", true},
      {"a,b", true},
      {"{b}", true},
      {"}c{", true},
      {"p|q", true},
      {"st*r", true},
      {"h#sh", true},
      {"<lt", true},
      {"gt>", true},
      {"tab\tin", true},
      {"tab end\t", true},
      {"\tstart", true},
      {"new\nline", true},
      {"cr\r", true},
      {"\x1f", true},
      {"\xff\xfe.ovj", true},
      {"caf\xe9", true},
      {"\x01lt", false},
      {"x\x02", false},
      {"\x03", false},
      {"a\x04"
       "b",
       false},
      {"\x01\x02\x03\x04", false},
  };
  std::map<std::string, bool> expected;
  for (const Case& c : cases) {
    MakeFile(dir_.path() + c.name, 1);
    expected[c.name] = c.carried;
  }
  FDirectory list(dir_.path(), 0, 0);
  std::map<std::string, int> listed;
  for (int i = 0; i < list.entries.Count(); ++i) {
    const Tokens entry(list.Entry(i));
    // Counted instead of just noted, so two files whose names read back alike show up as a 2.
    ++listed[entry.Get("name")];
    EXPECT_EQ(entry.Get("path"), dir_.path());
    EXPECT_EQ(entry.Get("type"), "file");
    EXPECT_EQ(entry.Get("size"), "1");
  }
  std::map<std::string, int> leftOut;
  for (const LeftOutEntry& entry : list.leftOut) {
    ++leftOut[entry.name];
    EXPECT_EQ(entry.fault, NameFault::kEscapeCodes);
    EXPECT_FALSE(entry.isDir);
  }
  // Each name once, exactly, in one of the two; no name another file's.
  for (const auto& [name, carried] : expected) {
    SCOPED_TRACE(DisplayText(name));
    EXPECT_EQ(listed.count(name) ? listed.at(name) : 0, carried ? 1 : 0);
    EXPECT_EQ(leftOut.count(name) ? leftOut.at(name) : 0, carried ? 0 : 1);
  }
  // The loop above looks only at names from the table; this total also catches an entry listed or
  // left out under a name that is not in it.
  EXPECT_EQ(list.entries.Count() + list.leftOut.size(), std::size(cases));
}
#endif

TEST_F(DirectoryListTest, FolderRecordsAfterASizeUpdate) {
  std::vector<std::string> names = {"My Folder", "t", "x,y{z}#"};
#ifndef _WIN32
  // Windows does not allow these names: quotes, angle brackets, bars and stars are reserved there,
  // and a blank at the end is dropped.
  names.insert(names.end(), {"q\"d", "t ", " lead", "tab\t", "a<b>|*"});
#endif
  for (const std::string& name : names) {
    fs::create_directory(dir_.path() + name);
    MakeFile(dir_.path() + name + PathDelim + "f.bin", 10);
  }
  // Listed with the cache on and before a size is known, so the folder records hold an empty size
  // field. The listing after the updates must show the new sizes all the same.
  const FDirectory before(dir_.path(), 0, 1);
  for (const std::string& name : names) {
    int32_t count = 0;
    ASSERT_EQ(GetDirSize(dir_.path() + name, 0, count, ""), 10);
  }
  const FDirectory after(dir_.path(), 0, 1);
  ASSERT_EQ(after.entries.Count(), before.entries.Count());
  // Records are compared at the same index, so a size update must also leave the order of the
  // entries alone.
  for (int i = 0; i < after.entries.Count(); ++i) {
    const Tokens entry(after.Entry(i));
    SCOPED_TRACE(DisplayText(entry.Get("name")));
    EXPECT_NE(std::find(names.begin(), names.end(), entry.Get("name")), names.end());
    EXPECT_EQ(entry.Get("size"), "10");
    // Only the size changed: the rest of the record is the text the listing wrote.
    std::string expected = before.Entry(i);
    // A comma within a name is escaped, so this finds the real size field even for "x,y{z}#". The
    // text ",size=" has six characters, which puts the 10 right behind the equals sign.
    const size_t size = expected.find(",size=,");
    ASSERT_NE(size, std::string::npos);
    expected.insert(size + 6, "10");
    EXPECT_EQ(after.Entry(i), expected);
  }
}

// A "?" in the name is doubtful only when the short name differs. A different short name replaces
// the name, an empty one means the entry is left out, and an equal one shows that the "?" is
// really part of the name. Codes 1 to 4 rule a name out even when both are equal.
TEST(DirectoryNameTest, TheNameARecordShows) {
  struct Case {
    const char* name;
    const char* shortName;
    const char* shown;  // nullptr: left out
    NameFault fault;
  };
  const Case cases[] = {
      {"Daily.ovj", "DAILY.OVJ", "Daily.ovj", {}},
      {"Backup Jobs", "BACKUP~1", "Backup Jobs", {}},
      // Letters outside the code page read as '?': the 8.3 name stands in, if there is one.
      {"??????.ovj", "5C56~1.OVJ", "5C56~1.OVJ", {}},
      {"??????.ovj", "", nullptr, NameFault::kNotInCodePage},
      {"what?.txt", "what?.txt", "what?.txt", {}},  // Linux
      {"a<b", "a<b", "a<b", {}},
      {"a\x01"
       "b",
       "a\x01"
       "b",
       nullptr, NameFault::kEscapeCodes},
      {"x\x04", "x\x04", nullptr, NameFault::kEscapeCodes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(DisplayText(c.name));
    platform::FindData entry;
    entry.name = c.name;
    entry.shortName = c.shortName;
    const std::string* shown = nullptr;
    NameFault fault{};
    const bool carried = ShownName(entry, shown, fault);
    EXPECT_EQ(carried, c.shown != nullptr);
    // The pointer is read only for a name that can be shown, and the fault only for one that
    // cannot; rows with a shown name leave their fault unset.
    if (carried) {
      EXPECT_EQ(*shown, c.shown);
    } else {
      EXPECT_EQ(fault, c.fault);
    }
  }
}

TEST_F(DirectoryListTest, FileSizes) {
  // 4294967296 is 2^32, so its low half is 0, and the last size is 2^32 + 13. A listing that took
  // the low 32 bits alone would show 0 and 13.
  MakeTree(dir_.path(), {{"empty", 0}, {"four-gib.bin", 4294967296}, {"odd", 4294967297 + 12}});
  FDirectory list(dir_.path(), 0, 0);
  std::map<std::string, std::string> sizes;
  for (int i = 0; i < list.entries.Count(); ++i)
    sizes[Tokens(list.Entry(i)).Get("name")] = Tokens(list.Entry(i)).Get("size");
  EXPECT_EQ(sizes, (std::map<std::string, std::string>{
                       {"empty", "0"}, {"four-gib.bin", "4294967296"}, {"odd", "4294967309"}}));
}

#ifdef _WIN32
TEST_F(DirectoryListTest, AttributeFlagsInTheirOrder) {
  struct Case {
    const char* name;
    DWORD attributes;
    const char* flags;  // the record from the attribute flags to the end of attrib
  };
  // The flag texts come in a fixed order, system, hidden, archive, while attrib is the plain sum:
  // 2 + 4 + 32 = 38. Read-only has no text of its own and shows only as the 1 in 33.
  const Case cases[] = {
      {"hsa.txt", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE,
       ",system=true,hidden=true,archive=true,attrib=38"},
      // Wine keeps the archive bit on every file.
      {"ro.txt", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE, ",archive=true,attrib=33"},
      {"system.txt", FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE,
       ",system=true,archive=true,attrib=36"},
  };
  for (const Case& c : cases) {
    MakeFile(dir_ / c.name, 1);
    ASSERT_TRUE(SetFileAttributesA((dir_ / c.name).c_str(), c.attributes));
  }
  FDirectory list(dir_.path(), 0, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool found = false;
    for (int i = 0; i < list.entries.Count(); ++i) {
      const std::string& record = list.Entry(i);
      if (Tokens(record).Get("name") != c.name) continue;
      found = true;
      // The flags start at the comma that ends last_write, whose text holds no comma itself, and
      // run up to the times group.
      const size_t from = record.find(",last_write=");
      const size_t flags = record.find(',', from + 1);
      EXPECT_EQ(record.substr(flags, record.find(",times=") - flags), c.flags);
    }
    // Without this, a file missing from the listing would skip the comparison and pass unnoticed.
    EXPECT_TRUE(found);
  }
}
#else
TEST_F(DirectoryListTest, LinuxEntriesGetTheAttributesWindowsWouldShow) {
  MakeTree(dir_.path(), {{"plain.txt", 1},
                         {"read-only.txt", 1},
                         {".hidden", 1},
                         {"dir\\", 0},
                         {".hidden-dir\\", 0},
                         {"what?.txt", 1}});
  ASSERT_EQ(chmod((dir_ / "read-only.txt").c_str(), 0444), 0);
  ASSERT_EQ(mkfifo((dir_ / "pipe").c_str(), 0600), 0);
  ASSERT_EQ(symlink("dir", (dir_ / "dir-link").c_str()), 0);
  ASSERT_EQ(symlink("plain.txt", (dir_ / "file-link").c_str()), 0);
  // The target does not exist, so the link cannot be followed to learn its type; it is expected as
  // a file.
  ASSERT_EQ(symlink("nowhere", (dir_ / "dangling").c_str()), 0);
  // The numbers are sums of the Windows attribute bits: 1 read-only, 2 hidden, 4 system, 16
  // directory, 32 archive, 1024 reparse point. A name with a leading dot counts as hidden, so
  // ".hidden" is 2 + 32 = 34, and a link adds 1024 to its target's kind, so "dir-link" is 1024 +
  // 16 = 1040.
  const std::map<std::string, std::string> expected = {
      {"plain.txt", "file 32"}, {"read-only.txt", "file 33"}, {".hidden", "file 34"},
      {"dir", "dir 16"},        {".hidden-dir", "dir 18"},    {"pipe", "file 4"},
      {"dir-link", "dir 1040"}, {"file-link", "file 1056"},   {"dangling", "file 1056"},
      {"what?.txt", "file 32"},  // no 8.3 names here: the name itself stands
  };
  FDirectory list(dir_.path(), 0, 0);
  std::map<std::string, std::string> seen;
  for (int i = 0; i < list.entries.Count(); ++i) {
    Tokens t(list.Entry(i));
    seen[t.Get("name")] = t.Get("type") + " " + t.Get("attrib");
  }
  EXPECT_EQ(seen, expected);
}
#endif

TEST_F(DirectoryListTest, DotEntriesAndSkippedEntriesAreLeftOut) {
  MakeTree(dir_.path(), {{"keep.txt", 1}, {"SkipMe", 1}, {"private\\x.txt", 1}, {"sub\\", 0}});
  // A name that is skipped anywhere, and one folder named by its whole path.
  ScopedSkipPaths skip("skipme\r\n" + dir_ / "private" + "\r\n");
  // "skipme" leaves out "SkipMe", so the case of a skipped name does not matter.
  EXPECT_EQ(Sorted(Names(dir_.path(), 0, 0)), (std::vector<std::string>{"keep.txt", "sub"}));
  EXPECT_EQ(Names(dir_ / "sub\\", 0, 0), std::vector<std::string>{});
}

// Mode 0 lists everything, 1 the folders, and 2 just the first folder; 7 behaves like 2. Without
// folders, modes 1 and 2 give an empty list even where there are files.
TEST_F(DirectoryListTest, Modes) {
  MakeTree(dir_.path(), {{"files\\a.txt", 1},
                         {"files\\b.txt", 1},
                         {"mixed\\a.txt", 1},
                         {"mixed\\d1\\", 0},
                         {"mixed\\b.txt", 1},
                         {"mixed\\d2\\", 0}});
  const std::string files = dir_ / "files\\", mixed = dir_ / "mixed\\";
  EXPECT_EQ(Names(files, 1, 0), std::vector<std::string>{});
  EXPECT_EQ(Names(files, 2, 0), std::vector<std::string>{});
  // Kept unsorted, because the checks of modes 2 and 7 need the first folder as the enumeration
  // returned it.
  const std::vector<std::string> folders = Names(mixed, 1, 0);
  EXPECT_EQ(Sorted(folders), (std::vector<std::string>{"d1", "d2"}));
  // At most one entry: the first folder in enumeration order.
  EXPECT_EQ(Names(mixed, 2, 0), std::vector<std::string>{folders.front()});
  EXPECT_EQ(Names(mixed, 7, 0), std::vector<std::string>{folders.front()});
}

TEST_F(DirectoryListTest, ListingCache) {
  MakeTree(dir_.path(), {{"a.txt", 1}, {"d\\", 0}});
  const std::string path = dir_.path();
  const std::vector<std::string> first = Sorted(Names(path, 0, 1));
  EXPECT_EQ(first, (std::vector<std::string>{"a.txt", "d"}));

  // A cached listing answers even after the folder changed, for every mode.
  MakeFile(dir_ / "b.txt", 1);
  EXPECT_EQ(Sorted(Names(path, 0, 1)), first);
  // Mode 1 would give just "d" on a fresh read. A cached listing is returned whole, without
  // applying the mode, so "a.txt" is there too.
  EXPECT_EQ(Sorted(Names(path, 1, 1)), first);
  // Reads the folder itself and sees b.txt, but leaves the cached listing as it was; the check
  // after the removal still gets the old names.
  EXPECT_EQ(Sorted(Names(path, 0, 0)), (std::vector<std::string>{"a.txt", "b.txt", "d"}));

  // Only a complete listing with the cache is stored; the lookup alone adds an empty entry.
  const std::string other = dir_ / "d\\";
  MakeTree(other, {{"x.txt", 1}, {"y\\", 0}});
  EXPECT_EQ(Names(other, 1, 1), std::vector<std::string>{"y"});
  // The key is the path as it was passed, closing delimiter included. Its null value means the
  // folder was looked up but not stored, so the next cached call must read the folder and not take
  // this for an empty listing.
  ASSERT_EQ(DirListCache->count(other), 1u);
  EXPECT_EQ(DirListCache->at(other), nullptr);
  EXPECT_EQ(Sorted(Names(other, 0, 1)), (std::vector<std::string>{"x.txt", "y"}));

  // Served from the cache without touching the file system: the folders are gone.
  fs::remove_all(dir_ / "d");
  fs::remove(dir_ / "a.txt");
  EXPECT_EQ(Sorted(Names(path, 0, 1)), first);
  EXPECT_EQ(Sorted(Names(other, 0, 1)), (std::vector<std::string>{"x.txt", "y"}));
  // Without the cache a folder that is gone gives an empty list and no exception.
  EXPECT_EQ(Names(other, 0, 0), std::vector<std::string>{});
}

}  // namespace
