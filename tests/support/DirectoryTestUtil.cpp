// Helpers of the Directory tests.
#include "support/DirectoryTestUtil.h"

#include <filesystem>

#include "directory/Directory.h"
#include "paths/Paths.h"
#include "rtl/DateTime.h"

namespace fs = std::filesystem;

// Gives the Directory tests their surroundings: unit caches that open and close with an object, a
// skip-path set built from a temporary file, and file trees made from a list. ScopedSkipPaths
// works through the globals ProgramDir and SkipPaths, so two of them must end in the reverse order
// of their start.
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
  // Must run while ProgramDir still names the temporary folder, whose file is gone by now.
  SkipPaths = BuildSkipPaths();  // the defaults alone, as a fresh start has them
  ProgramDir = savedDir_;
}

uint64_t FileTimeOf(int year, int month, int day, int hour, int minute, int second) {
  // Day 0 of date-time values, 1899-12-30, is day 109205 of file times.
  const double days = EncodeDate(year, month, day) + 109205;
  // 1970-01-01 is date value 25569, so day 134774 and 11644473600 seconds; the cast comes first to
  // keep the sum in whole 64-bit numbers.
  const uint64_t seconds = static_cast<uint64_t>(days) * 86400 + hour * 3600 + minute * 60 + second;
  return seconds * 10000000;
}

void MakeFile(const std::string& path, uint64_t size) {
  WriteBytes(path, "");
  // Growing the empty file sets its size without writing the bytes.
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
