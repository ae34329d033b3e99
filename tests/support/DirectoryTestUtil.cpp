// Helpers of the Directory tests.
#include "support/DirectoryTestUtil.h"

#include <filesystem>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#endif

#include "directory/Directory.h"
#include "paths/Paths.h"
#include "rtl/DateTime.h"

namespace fs = std::filesystem;

ScopedDirectoryUnit::ScopedDirectoryUnit() {
  InitializeDirectory();
}
ScopedDirectoryUnit::~ScopedDirectoryUnit() {
  FinalizeDirectory();
}

ScopedSkipPaths::ScopedSkipPaths(const std::string& lines) : savedDir_(ProgramDir) {
  ProgramDir = dir_.path();
  WriteBytes(dir_ / "skip_paths.txt", lines);
  SkipPaths = BuildSkipPaths();
}

ScopedSkipPaths::~ScopedSkipPaths() {
  std::error_code error;
  fs::remove(dir_ / "skip_paths.txt", error);
  SkipPaths = BuildSkipPaths();  // the defaults alone, as a fresh start has them
  ProgramDir = savedDir_;
}

uint64_t FileTimeOf(int year, int month, int day, int hour, int minute, int second) {
  // Day 0 of date-time values, 1899-12-30, is day 109205 of file times.
  const double days = EncodeDate(year, month, day) + 109205;
  const uint64_t seconds = static_cast<uint64_t>(days) * 86400 + hour * 3600 + minute * 60 + second;
  return seconds * 10000000;
}

void SetFileTimes(const std::string& path, uint64_t access, uint64_t write) {
#ifdef _WIN32
  HANDLE file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
  FILETIME a{static_cast<DWORD>(access), static_cast<DWORD>(access >> 32)};
  FILETIME w{static_cast<DWORD>(write), static_cast<DWORD>(write >> 32)};
  EXPECT_TRUE(SetFileTime(file, nullptr, &a, &w));
  CloseHandle(file);
#else
  auto unixTime = [](uint64_t t) {
    const int64_t units = static_cast<int64_t>(t) - 116444736000000000;
    timespec ts{};
    ts.tv_sec = units / 10000000;
    ts.tv_nsec = (units % 10000000) * 100;
    return ts;
  };
  const timespec times[2] = {unixTime(access), unixTime(write)};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
#endif
}

void MakeFile(const std::string& path, uint64_t size) {
  WriteBytes(path, "");
  if (size > 0) fs::resize_file(path, size);
}

void MakeTree(const std::string& root, const std::vector<TreeItem>& items) {
  for (const TreeItem& item : items) {
    const std::string path = root + NativePath(item.path);
    if (path.back() == PathDelim) {
      fs::create_directories(path);
    } else {
      fs::create_directories(fs::path(path).parent_path());
      MakeFile(path, item.size);
    }
  }
}

std::vector<std::string> EntryNames(const ADirectory& list) {
  std::vector<std::string> names;
  for (int i = 0; i < list.entries.Count(); ++i) names.push_back(Tokens(list.Entry(i)).Get("name"));
  return names;
}

ScopedTimeZone::ScopedTimeZone(const char* zone) {
  const char* old = std::getenv("TZ");
  had_ = old != nullptr;
  if (had_) saved_ = old;
#ifndef _WIN32
  setenv("TZ", zone, 1);
  tzset();
#else
  (void)zone;
#endif
}

ScopedTimeZone::~ScopedTimeZone() {
#ifndef _WIN32
  if (had_)
    setenv("TZ", saved_.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
#endif
}
