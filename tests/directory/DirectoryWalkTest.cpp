// Size totals: the cache phase of GetDirSize, the folder walk, the size update of cached
// listings, and the path helpers.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <map>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "directory/Directory.h"
#include "platform/FolderEnum.h"
#include "sched/SharedValues.h"
#include "support/DirectoryTestUtil.h"
#ifndef _WIN32
#include "support/TestUser.h"
#endif

namespace {

namespace fs = std::filesystem;

constexpr double kFourGiB = 4294967296.0;

class DirectoryWalkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeTree(root_.path(), {{"a.txt", 100},
                            {"b.TMP", 20},
                            {"README", 3},
                            {"sub\\c.txt", 1000},
                            {"sub\\x.tmp\\d.dat", 5000},
                            {"sub\\deep\\e.bin", 4294967296},
                            {"empty\\", 0}});
  }
  std::string Key(const std::string& relative, const std::string& excludeExts = "") {
    return root_ / relative + "|" + excludeExts;
  }
  // A query with a counter of its own that starts at `start`; the counter after it.
  double Query(const std::string& path, int cachedOnly, int32_t& count,
               const std::string& excludeExts = "", int32_t start = 0) {
    count = start;
    return GetDirSize(path, cachedOnly, count, excludeExts);
  }

  ScopedDirectoryUnit unit_;
  ScopedSettings settings_;
  TempDir root_;
  const double total_ = 100 + 20 + 3 + 1000 + 5000 + kFourGiB;
};

TEST_F(DirectoryWalkTest, TotalsAndSubtreeCounts) {
  const int32_t files = SizeFileTotal;
  const double bytes = SizeByteTotal;
  const size_t listings = DirListCache->size();
  int32_t count;
  EXPECT_EQ(Query(root_.path(), 0, count, "", 7), total_);
  EXPECT_EQ(count, 7 + 6);  // added to, never set
  EXPECT_EQ(SizeFileTotal - files, 6);
  EXPECT_EQ(SizeByteTotal - bytes, total_);
  // The walk looked for listings to update without adding any.
  EXPECT_EQ(DirListCache->size(), listings);

  // Every folder of the tree keeps its own subtree's total and count.
  struct Case {
    const char* folder;
    double total;
    int32_t count;
  };
  const Case cases[] = {
      {"", total_, 6},           {"sub\\", 1000 + 5000 + kFourGiB, 3},
      {"sub\\x.tmp\\", 5000, 1}, {"sub\\deep\\", kFourGiB, 1},
      {"empty\\", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    EXPECT_EQ(DirSizeCache->at(Key(c.folder)).total, c.total);
    EXPECT_EQ(DirSizeCache->at(Key(c.folder)).count, c.count);
  }
}

TEST_F(DirectoryWalkTest, ExclusionLists) {
  struct Case {
    const char* excludeExts;
    double total;
    int32_t count;
  };
  const Case cases[] = {
      {"", total_, 6},
      {",tmp,", total_ - 20, 5},  // b.TMP; the folder x.tmp is still walked
      {",TMP,", total_, 6},       // extensions are compared lower-cased
      {",,", total_ - 3, 5},      // files without an extension
      {",txt,tmp,,bin,", 5000, 1},
      {"tmp", total_, 6},  // no commas around it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.excludeExts);
    int32_t count;
    EXPECT_EQ(Query(root_.path(), 0, count, c.excludeExts), c.total);
    EXPECT_EQ(count, c.count);
    EXPECT_EQ(DirSizeCache->at(Key("", c.excludeExts)).total, c.total);
    EXPECT_EQ(DirSizeCache->at(Key("", c.excludeExts)).count, c.count);
  }
}

TEST_F(DirectoryWalkTest, CachedOnlyQueries) {
  const std::string path = root_ / "sub";  // without its trailing delimiter
  int32_t count;
  EXPECT_EQ(Query(path, 1, count, "", 5), -1);
  EXPECT_EQ(count, 5);
  EXPECT_EQ(DirSizeCache->at(Key("sub\\")).total, 0);  // the lookup added the key
  EXPECT_EQ(Query(path, 1, count), -1);

  const double subTotal = 1000 + 5000 + kFourGiB;
  EXPECT_EQ(Query(path, 0, count), subTotal);
  const int32_t files = SizeFileTotal;
  const double bytes = SizeByteTotal;
  // With and without the trailing delimiter: one key. Another case: another key.
  EXPECT_EQ(Query(path, 1, count, "", 5), subTotal);
  EXPECT_EQ(count, 5 + 3);
  EXPECT_EQ(Query(path + PathDelim, 1, count), subTotal);
  std::string upper = path;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(Query(upper, 1, count), -1);
  EXPECT_EQ(Query(path, 1, count, ",tmp,"), -1);
  // Cached-only answers leave the running totals alone.
  EXPECT_EQ(SizeFileTotal, files);
  EXPECT_EQ(SizeByteTotal, bytes);

  // A query that may walk is answered from the cache too, and adds to the running totals.
  MakeFile(root_ / "sub\\new.txt", 7);
  EXPECT_EQ(Query(path, 0, count), subTotal);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(SizeFileTotal - files, 3);
  EXPECT_EQ(SizeByteTotal - bytes, subTotal);
}

TEST_F(DirectoryWalkTest, ACachedSubtreeIsReusedAndAZeroTotalIsNot) {
  int32_t count;
  ASSERT_EQ(Query(root_ / "sub", 0, count), 1000 + 5000 + kFourGiB);
  ASSERT_EQ(Query(root_ / "empty", 0, count), 0);
  // Changes inside a cached subtree do not show; an empty folder is walked again.
  MakeFile(root_ / "sub\\new.txt", 7);
  MakeFile(root_ / "empty\\now.txt", 9);
  EXPECT_EQ(Query(root_.path(), 0, count), total_ + 9);
  EXPECT_EQ(count, 7);
  EXPECT_EQ(Query(root_ / "empty", 1, count), 9);
}

TEST_F(DirectoryWalkTest, MissingFolder) {
  const std::string missing = root_ / "missing";
  int32_t count;
  EXPECT_EQ(Query(missing, 0, count, "", 4), 0);
  EXPECT_EQ(count, 4);
  // The lookup added the key; the walk stored nothing there.
  EXPECT_EQ(DirSizeCache->at(Key("missing\\")).total, 0);
  EXPECT_EQ(DirSizeCache->at(Key("missing\\")).count, 0);
  // Nothing was stored: the next query looks again.
  MakeTree(root_.path(), {{"missing\\f.txt", 11}});
  EXPECT_EQ(Query(missing, 0, count), 11);
}

TEST_F(DirectoryWalkTest, AStoppedWalkStoresNothing) {
  struct Restore {
    ~Restore() { SizeStop = 0; }
  } restore;
  SizeStop = 1;
  int32_t count;
  EXPECT_EQ(Query(root_.path(), 0, count), 0);
  EXPECT_EQ(DirSizeCache->at(Key("")).total, 0);
  SizeStop = 0;
  EXPECT_EQ(Query(root_.path(), 0, count), total_);
}

TEST_F(DirectoryWalkTest, AFolderWhoseReadFailsStoresNothingAboveIt) {
  struct Restore {
    ~Restore() { platform::FailFolderReadsAfter(std::string(), 0); }
  } restore;
  struct Case {
    const char* failing;                // the folder whose enumeration fails midway
    std::vector<const char*> unstored;  // it and every folder above it
  };
  const Case cases[] = {
      {"", {""}},
      {"sub\\", {"", "sub\\"}},
      {"sub\\deep\\", {"", "sub\\", "sub\\deep\\"}},
  };
  const std::map<std::string, double> trueTotals = {{"", total_},
                                                    {"sub\\", 1000 + 5000 + kFourGiB},
                                                    {"sub\\x.tmp\\", 5000},
                                                    {"sub\\deep\\", kFourGiB}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failing);
    ScopedDirectoryUnit fresh;
    FDirectory(root_.path(), 0, 1);  // a cached listing the walk would write into
    platform::FailFolderReadsAfter(root_ / c.failing, 3);
    int32_t count;
    Query(root_.path(), 0, count);
    platform::FailFolderReadsAfter(std::string(), 0);

    // Every later cached-only answer is no total or the true one, never a partial one.
    for (const auto& [folder, total] : trueTotals) {
      SCOPED_TRACE(folder);
      const double cached = Query(root_ / folder, 1, count);
      EXPECT_TRUE(cached == -1 || cached == total) << cached;
    }
    for (const char* folder : c.unstored) EXPECT_EQ(Query(root_ / folder, 1, count), -1);
    // Nor does an unfinished folder's size reach the cached listing of its parent.
    const bool subUnstored = c.unstored.size() > 1;
    FDirectory cachedList(root_.path(), 0, 1);
    for (int i = 0; i < cachedList.entries.Count(); ++i) {
      const Tokens entry(cachedList.Entry(i));
      if (subUnstored && entry.Get("name") == "sub") {
        EXPECT_EQ(entry.Get("size"), "");
      }
    }
    // Once the folder reads again, the walk completes and stores.
    EXPECT_EQ(Query(root_.path(), 0, count), total_);
    EXPECT_EQ(Query(root_.path(), 1, count), total_);
  }
}

#ifndef _WIN32
TEST_F(DirectoryWalkTest, ADeepTreeUnderFewDescriptors) {
  // A chain of 200 folders with a file of one byte in each.
  constexpr int kDepth = 200;
  std::vector<std::string> levels;  // each level's path, ending in the delimiter
  std::string path = root_ / "chain\\";
  for (int k = 0; k < kDepth; ++k) {
    ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
    MakeFile(path + "f", 1);
    levels.push_back(path);
    path += "d/";
  }
  // The walk in a child process whose descriptor limit leaves `free` descriptors above
  // those open: what it returned, what the cache then answers for the chain, and every
  // level whose cached answer is neither -1 nor its true total.
  auto walk = [&](int free) {
    return RunInChild([&] {
      // The limit bounds descriptor numbers: those below it that are open are not free.
      rlim_t open = 0;
      for (int fd = 0; fd < 4096; ++fd) open += fcntl(fd, F_GETFD) != -1;
      const rlim_t limit = open + static_cast<rlim_t>(free);
      const rlimit lowered{limit, limit};
      if (setrlimit(RLIMIT_NOFILE, &lowered) != 0) return std::string("setrlimit failed");
      int32_t count = 0;
      std::string answer = "walk " + FloatToStr(GetDirSize(levels[0], 0, count, ""));
      answer += ", cached " + FloatToStr(GetDirSize(levels[0], 1, count, ""));
      answer += ", partial:";
      for (int k = 0; k < kDepth; ++k) {
        const double cached = GetDirSize(levels[k], 1, count, "");
        if (cached != -1 && cached != kDepth - k) answer += " " + std::to_string(k);
      }
      return answer;
    });
  };
  // Enough for a fixed depth of open folders: the deep tree still completes.
  EXPECT_EQ(walk(40), "walk 200, cached 200, partial:");
  // Too few even for that: nothing partial is stored.
  const std::string starved = walk(6);
  EXPECT_TRUE(starved.ends_with("cached -1, partial:") || starved.ends_with("cached 200, partial:"))
      << starved;
}

TEST_F(DirectoryWalkTest, AFolderThatMayNotBeReadCountsAsEmpty) {
  MakeTree(root_.path(), {{"locked\\secret.bin", 64}});
  for (const auto& item : fs::recursive_directory_iterator(root_.path()))
    GiveToTestUser(item.path().string());
  GiveToTestUser(root_.path());
  ASSERT_EQ(chmod((root_ / "locked").c_str(), 0), 0);
  const std::string answer = RunAsTestUser([&] {
    int32_t count = 0;
    const std::string walked = FloatToStr(GetDirSize(root_.path(), 0, count, ""));
    const std::string counted = std::to_string(count);
    return walked + " " + counted + " " + FloatToStr(GetDirSize(root_.path(), 1, count, ""));
  });
  chmod((root_ / "locked").c_str(), 0700);
  EXPECT_EQ(answer, FloatToStr(total_) + " 6 " + FloatToStr(total_));
}
#endif

TEST_F(DirectoryWalkTest, SkippedEntriesAreNotCounted) {
  ScopedSkipPaths skip("readme\r\n" + root_ / "sub\\deep" + "\r\n");
  int32_t count;
  EXPECT_EQ(Query(root_.path(), 0, count), total_ - 3 - kFourGiB);
  EXPECT_EQ(count, 4);
}

TEST_F(DirectoryWalkTest, CompletedTotalsReachTheCachedParentListing) {
  auto listedSize = [&](const char* name) {
    FDirectory list(root_.path(), 0, 1);
    for (int i = 0; i < list.entries.Count(); ++i)
      if (Tokens(list.Entry(i)).Get("name") == name) return Tokens(list.Entry(i)).Get("size");
    return std::string("(missing)");
  };
  EXPECT_EQ(listedSize("sub"), "");
  int32_t count;
  // Only a walk without an exclusion list writes into the listing.
  Query(root_ / "sub", 0, count, ",tmp,");
  EXPECT_EQ(listedSize("sub"), "");
  Query(root_ / "sub", 0, count);
  EXPECT_EQ(listedSize("sub"), "4294973296");
  EXPECT_EQ(listedSize("a.txt"), "100");
}

TEST_F(DirectoryWalkTest, UpdateListedSizeRewritesEveryMatchingLine) {
  const std::string parent = NativePath("C:\\A\\");
  auto record = [&](const char* name, const char* type, const std::string& path) {
    return "name=" + EscapeField(name) + ",type=" + type + ",size=,path=" + EscapeField(path) +
           ",last_write=2004-05-17 14:03:22,attrib=16,times={1,2,3,4,5,6,}";
  };
  const std::vector<std::string> lines = {
      record("B", "dir", parent), record("B", "file", parent),
      record("C", "dir", parent), record("B", "dir", NativePath("C:\\Other\\")),
      record("B", "dir", parent),
  };
  for (const std::string& key : {parent, parent.substr(0, parent.size() - 1)}) {
    auto& list = (*DirListCache)[key];
    list = std::make_unique<TStringList>();
    for (const std::string& line : lines) list->Add(line);
  }

  UpdateListedSize(parent + "B" + PathDelim, 1234);
  const TStringList& updated = *DirListCache->at(parent);
  for (int i = 0; i < updated.Count(); ++i) {
    SCOPED_TRACE(lines[i]);
    const bool matches = i == 0 || i == 4;
    EXPECT_EQ(Tokens(updated.Strings(i)).Get("size"), matches ? "1234" : "");
    if (matches) {
      EXPECT_EQ(Tokens(updated.Strings(i)).Get("times"), "{1,2,3,4,5,6,}");
    } else {
      EXPECT_EQ(updated.Strings(i), lines[i]);
    }
  }
  // A listing cached under the folder text without its delimiter is another key.
  EXPECT_EQ(DirListCache->at(parent.substr(0, parent.size() - 1))->Lines(), lines);
}

TEST_F(DirectoryWalkTest, LinksAreNeverFollowed) {
  // sub\loop leads back to the root, sub\outside to a tree elsewhere.
  TempDir outside;
  MakeFile(outside / "far.bin", 777);
#ifdef _WIN32
  const DWORD flags = SYMBOLIC_LINK_FLAG_DIRECTORY | 0x2;  // unprivileged creation allowed
  CreateSymbolicLinkA((root_ / "sub\\loop").c_str(), root_.path().c_str(), flags);
  CreateSymbolicLinkA((root_ / "sub\\outside").c_str(), outside.path().c_str(), flags);
  if (GetFileAttributesA((root_ / "sub\\loop").c_str()) == INVALID_FILE_ATTRIBUTES)
    GTEST_SKIP() << "symbolic links cannot be made here";
#else
  ASSERT_EQ(symlink(root_.path().c_str(), (root_ / "sub\\loop").c_str()), 0);
  ASSERT_EQ(symlink(outside.path().c_str(), (root_ / "sub\\outside").c_str()), 0);
#endif
  int32_t count;
  EXPECT_EQ(Query(root_.path(), 0, count), total_);
  EXPECT_EQ(count, 6);
  EXPECT_EQ(DirSizeCache->count(Key("sub\\loop\\")), 0u);  // not even asked for
  FDirectory list(root_ / "sub\\", 0, 0);
  EXPECT_EQ(list.entries.Count(), 5);  // the links are listed, as folders
}

TEST(DirectoryPathTest, ParentPath) {
  const char* cases[][2] = {
      {"C:\\Data\\Old\\", "C:\\Data\\"},
      {"C:\\Data\\Old", "C:\\Data\\"},
      {"C:\\Data", "C:\\"},
      {"C:\\", ""},
      {"\\", ""},
      {"", ""},
      {"\\\\", "\\"},
      {"\\\\server\\share", "\\\\server\\"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c[0]);
    EXPECT_EQ(ParentPath(c[0], '\\'), c[1]);
  }
  EXPECT_EQ(ParentPath("/home/ann/docs/", '/'), "/home/ann/");
  EXPECT_EQ(ParentPath("/home", '/'), "/");
  EXPECT_EQ(ParentPath("/", '/'), "");
  EXPECT_EQ(ParentPath("C:\\Data\\Old", '/'), "");
}

TEST(DirectoryPathTest, LowerExt) {
  const char* cases[][2] = {
      {"Report.DOC", "doc"}, {"archive.tar.GZ", "gz"}, {"README", ""},     {"", ""},
      {"ends.", ""},         {".profile", "profile"},  {"a.b\\c", "b\\c"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c[0]);
    EXPECT_EQ(LowerExt(c[0]), c[1]);
  }
}

}  // namespace
