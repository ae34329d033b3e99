// What the Directory unit's files share among themselves; other units use Directory.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "directory/Directory.h"
#include "rtl/StringList.h"

namespace platform {
class FolderEnum;
struct FindData;
}  // namespace platform

// The name a folder entry's record shows, or false with the reason when no record can
// carry it. A long name that the code page cannot show holds '?' (no name on Windows may);
// the 8.3 name stands in for it, when the volume keeps one. On Linux, where '?' is a
// character like another, the 8.3 name is the name itself.
bool ShownName(const platform::FindData& entry, const std::string*& shown, NameFault& fault);

// Fills entries with the drive list.
void ListDrives(TStringList& entries, int useCache);

// The cache phase of a size query on sizeKey (the folder path ending in the delimiter,
// '|' and the exclusion list): true with the answer when the size cache answers it (a
// positive total, or -1 for a cached-only query), false when the folder must be walked.
bool AnswerFromSizeCache(std::string_view sizeKey, int cachedOnly, int32_t& fileCount,
                         double& answer);

// The walk of a size query: totals the folder whose path is the first pathLength
// characters of sizeKey, `depth` levels below the queried folder. With a parent, the
// folder is its entry `name`, opened relative to it. Clears `complete` when the walk of
// the folder did not finish (stopped, or a folder here or below that could not be read
// to its end); nothing is stored for such a folder, and its partial total is returned.
double WalkFolder(const std::string& sizeKey, size_t pathLength, const platform::FolderEnum* parent,
                  const std::string& name, int depth, int32_t& fileCount,
                  const std::string& excludeExts, bool& complete);

// Adds to a 32-bit file count, wrapping rather than overflowing.
inline void AddCount(int32_t& count, int32_t more) {
  count = static_cast<int32_t>(static_cast<uint32_t>(count) + static_cast<uint32_t>(more));
}
