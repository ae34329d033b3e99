// Helpers of the Directory tests: fresh caches, a skip-path set of the test's own, file
// times, sizes and trees.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "directory/Directory.h"
#include "support/TestUtil.h"

// The Directory unit with empty caches of its own for the test's lifetime; whatever caches
// existed before are put back afterwards.
class ScopedDirectoryUnit {
 public:
  ScopedDirectoryUnit();
  ~ScopedDirectoryUnit();
  ScopedDirectoryUnit(const ScopedDirectoryUnit&) = delete;
  ScopedDirectoryUnit& operator=(const ScopedDirectoryUnit&) = delete;

 private:
  std::unordered_map<std::string, std::unique_ptr<TStringList>>* list_;
  TextMap<double>* size_;
  TextMap<int32_t>* count_;
  std::unique_ptr<TStringList> drives_;
};

// A program folder of the test's own, holding "skip_paths.txt" with the given lines; the
// skip-path set is built from it, and the folder and the set are restored afterwards.
class ScopedSkipPaths {
 public:
  explicit ScopedSkipPaths(const std::string& lines);
  ~ScopedSkipPaths();
  const std::string& programDir() const { return dir_.path(); }

 private:
  TempDir dir_;
  std::string savedDir_;
};

// The file time of a UTC calendar moment.
uint64_t FileTimeOf(int year, int month, int day, int hour, int minute, int second);
// Sets last-access and last-write file times of a file or folder.
void SetFileTimes(const std::string& path, uint64_t access, uint64_t write);

// A file of `size` bytes; holes where the file system has them.
void MakeFile(const std::string& path, uint64_t size);
// Files ("a\b.txt" with its size) and folders (ending in '\') under root.
struct TreeItem {
  const char* path;
  uint64_t size;
};
void MakeTree(const std::string& root, const std::vector<TreeItem>& items);

// The names of the entries of a listing, in order.
std::vector<std::string> EntryNames(const class ADirectory& list);

// Sets the time zone of the process (Linux) for the test's lifetime, in TZ syntax.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone);
  ~ScopedTimeZone();

 private:
  bool had_;
  std::string saved_;
};
