// The listing and size caches, the cache phase of GetDirSize, and the unit's start-up.
#include "directory/Directory.h"
#include "directory/DirectoryInternal.h"
#include "sched/SharedValues.h"

std::unordered_map<std::string, std::unique_ptr<TStringList>>* DirListCache = nullptr;
std::unordered_map<std::string, double>* DirSizeCache = nullptr;
std::unordered_map<std::string, int32_t>* DirCountCache = nullptr;
std::unique_ptr<TStringList> DriveListCache;

void InitializeDirectory() {
  FinalizeDirectory();
  DirListCache = new std::unordered_map<std::string, std::unique_ptr<TStringList>>();
  DirSizeCache = new std::unordered_map<std::string, double>();
  DirCountCache = new std::unordered_map<std::string, int32_t>();
}

void FinalizeDirectory() {
  DriveListCache.reset();
  delete DirCountCache;
  DirCountCache = nullptr;
  delete DirSizeCache;
  DirSizeCache = nullptr;
  delete DirListCache;
  DirListCache = nullptr;
}

bool AnswerFromSizeCache(const std::string& sizeKey, int cachedOnly, int32_t& fileCount,
                         double& answer) {
  // A lookup adds an absent key with a zero value; a zero total is never a hit.
  const double total = (*DirSizeCache)[sizeKey];
  if (total > 0) {
    const int32_t count = (*DirCountCache)[sizeKey];
    AddCount(fileCount, count);
    if (!cachedOnly) {
      AddCount(SizeFileTotal, count);
      SizeByteTotal += total;
    }
    answer = total;
    return true;
  }
  if (cachedOnly) {
    answer = -1;
    return true;
  }
  return false;
}

double GetDirSize(std::string path, int cachedOnly, int32_t& fileCount,
                  const std::string& excludeExts) {
  path.reserve(path.size() + 2 + excludeExts.size());
  if (!path.empty() && path.back() != PathDelim) path += PathDelim;
  const size_t pathLength = path.size();
  // The size key is built in place: path, '|', exclusion list.
  path += '|';
  path += excludeExts;
  double answer;
  if (AnswerFromSizeCache(path, cachedOnly, fileCount, answer)) return answer;
  static const std::string kNoName;
  bool complete = true;
  return WalkFolder(path, pathLength, nullptr, kNoName, 0, fileCount, excludeExts, complete);
}
