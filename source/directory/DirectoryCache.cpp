// The listing and size caches, the cache phase of GetDirSize, and the unit's start-up.
#include <algorithm>

#include "directory/Directory.h"
#include "directory/DirectoryInternal.h"
#include "sched/SharedValues.h"

std::unordered_map<std::string, std::unique_ptr<TStringList>>* DirListCache = nullptr;
TextMap<FolderTotals>* DirSizeCache = nullptr;
std::unique_ptr<TStringList> DriveListCache;

void InitializeDirectory() {
  FinalizeDirectory();
  DirListCache = new std::unordered_map<std::string, std::unique_ptr<TStringList>>();
  DirSizeCache = new TextMap<FolderTotals>();
}

void FinalizeDirectory() {
  DriveListCache.reset();
  delete DirSizeCache;
  DirSizeCache = nullptr;
  delete DirListCache;
  DirListCache = nullptr;
}

bool AnswerFromSizeCache(std::string_view sizeKey, int cachedOnly, int32_t& fileCount,
                         double& answer) {
  // A lookup adds an absent key with a zero value; a zero total is never a hit.
  auto found = DirSizeCache->find(sizeKey);
  if (found == DirSizeCache->end())
    found = DirSizeCache->emplace(std::string(sizeKey), FolderTotals()).first;
  const double total = found->second.total;
  if (total > 0) {
    const int32_t count = found->second.count;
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

double GetDirSize(const std::string& path, int cachedOnly, int32_t& fileCount,
                  const std::string& excludeExts) {
  // The size key: the path with a delimiter at its end, '|', the exclusion list. Built on
  // the stack when it fits, so that a cached answer allocates nothing.
  const bool delimited = path.empty() || path.back() == PathDelim;
  const size_t pathLength = path.size() + (delimited ? 0 : 1);
  const size_t keyLength = pathLength + 1 + excludeExts.size();
  ScratchText<512> scratch(keyLength);
  char* key = scratch.data();
  CopyInWords(key, path);
  if (!delimited) key[path.size()] = PathDelim;
  key[pathLength] = '|';
  std::copy(excludeExts.begin(), excludeExts.end(), key + pathLength + 1);
  const std::string_view sizeKey = scratch.view();

  double answer;
  if (AnswerFromSizeCache(sizeKey, cachedOnly, fileCount, answer)) return answer;
  static const std::string kNoName;
  bool complete = true;
  return WalkFolder(std::string(sizeKey), pathLength, nullptr, kNoName, 0, fileCount, excludeExts,
                    complete);
}
