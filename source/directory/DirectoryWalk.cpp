// The folder walk of GetDirSize, the size update of cached listings, and the path helpers.
#include <memory>
#include <vector>

#include "directory/Directory.h"
#include "directory/DirectoryInternal.h"
#include "paths/Paths.h"
#include "sched/SharedValues.h"
#include "platform/FolderEnum.h"

namespace {

// How many folders a walk keeps open along its way down.
constexpr int kOpenDepth = 24;

// True when the list ",ext1,ext2," holds "," ext ","; an empty ext needs two adjacent commas.
bool Excludes(const std::string& list, std::string_view ext) {
  for (size_t comma = list.find(','); comma != std::string::npos;
       comma = list.find(',', comma + 1)) {
    const size_t start = comma + 1;
    if (list.size() > start + ext.size() && list.compare(start, ext.size(), ext) == 0 &&
        list[start + ext.size()] == ',')
      return true;
  }
  return false;
}

// A junction or symbolic link to a folder. The walk never goes through one, so a link
// that leads back up the tree cannot make it recurse without end; other reparse points
// (cloud placeholders, for example) are walked like folders.
bool IsFolderLink(const platform::FindData& entry) {
  return (entry.attributes & platform::kAttrReparsePoint) &&
         (entry.reparseTag & platform::kReparseTagNameSurrogate);
}

}  // namespace

double WalkFolder(const std::string& sizeKey, size_t pathLength, const platform::FolderEnum* parent,
                  const std::string& name, int depth, int32_t& fileCount,
                  const std::string& excludeExts, bool& complete) {
  // The folder's path, then each entry's full path in turn.
  std::string full(sizeKey, 0, pathLength);
  auto folder = std::make_unique<platform::FolderEnum>(parent, name, full);
  if (!folder->IsOpen()) {
    // A folder that is gone or closed to the user stays so and holds nothing for the walk;
    // any other failure (no descriptor left, for one) may pass, so the folders above it
    // do not know their totals.
    const platform::OpenFault fault = folder->Fault();
    if (fault != platform::OpenFault::kMissing && fault != platform::OpenFault::kDenied)
      complete = false;
    return 0;
  }
  const int32_t generation = SizeGeneration;
  auto stopped = [generation] { return SizeStop != 0 || SizeGeneration != generation; };
  // Down to a fixed depth every folder on the way stays open while its subfolders are
  // walked, each opened relative to it. Deeper, a folder's subfolders are gathered first
  // and walked once it is closed, so that a deep tree needs no descriptor per level.
  const bool closeFirst = depth >= kOpenDepth;
  std::vector<std::string> later;

  double total = 0;
  int32_t count = 0;  // files of the whole subtree: subfolder queries add to it
  bool finished = true;
  std::string subKey;
  auto addSubfolder = [&](const std::string& subName, const platform::FolderEnum* from) {
    subKey.assign(full, 0, pathLength);
    subKey += subName;
    subKey += PathDelim;
    const size_t subLength = subKey.size();
    subKey += '|';
    subKey += excludeExts;
    double subTotal;
    if (!AnswerFromSizeCache(subKey, 0, count, subTotal))
      subTotal =
          WalkFolder(subKey, subLength, from, subName, depth + 1, count, excludeExts, finished);
    total += subTotal;
  };

  platform::FindData entry;
  for (;;) {
    if (!folder->Next(entry, platform::EntryDetail::kSizes)) {
      // A read that failed before the end leaves the folder's total unknown.
      if (!folder->Complete()) finished = false;
      break;
    }
    if (stopped()) {
      finished = false;
      break;
    }
    if (platform::IsSelfOrParentName(entry.name)) continue;
    full.resize(pathLength);
    full += entry.name;
    if (IsSkippedPath(full)) continue;

    if (entry.attributes & platform::kAttrDirectory) {
      if (IsFolderLink(entry)) continue;
      if (closeFirst)
        later.push_back(entry.name);
      else
        addSubfolder(entry.name, folder.get());
      continue;
    }

    if (!excludeExts.empty() && Excludes(excludeExts, LowerExt(entry.name))) continue;
    const double size = entry.Size();
    AddCount(count, 1);
    AddCount(SizeFileTotal, 1);
    total += size;
    SizeByteTotal += size;
  }
  folder.reset();
  for (const std::string& subName : later) {
    if (stopped()) {
      finished = false;
      break;
    }
    addSubfolder(subName, nullptr);
  }

  if (finished && SizeGeneration == generation) {
    (*DirSizeCache)[sizeKey] = FolderTotals{total, count};
    if (excludeExts.empty()) {
      full.resize(pathLength);
      UpdateListedSize(full, total);
    }
  } else {
    complete = false;
  }
  AddCount(fileCount, count);
  return total;
}

void UpdateListedSize(const std::string& folderPath, double total) {
  // Looked up without adding an entry: a walk that visits many folders leaves the listing
  // cache as it found it.
  const auto cached = DirListCache->find(ParentPath(folderPath));
  if (cached == DirListCache->end() || !cached->second) return;
  const std::unique_ptr<TStringList>& listing = cached->second;
  const std::string totalText = FloatToStr(total);
  for (int i = 0; i < listing->Count(); ++i) {
    const Tokens record(listing->Strings(i));
    if (record.Get("type") == "dir" &&
        record.Get("path") + record.Get("name") + PathDelim == folderPath) {
      // Only the size changes; the rest of the line stays as the listing wrote it.
      std::string line = listing->Strings(i);
      SetRecordItem(line, "size", totalText);
      listing->SetStrings(i, line);
    }
  }
}

std::string ParentPath(std::string_view path, char delim) {
  // The last character is never looked at: the parent of "C:\Data\" is "C:\".
  for (size_t i = path.size() >= 2 ? path.size() - 1 : 0; i-- > 0;)
    if (path[i] == delim) return std::string(path.substr(0, i + 1));
  return std::string();
}

std::string LowerExt(std::string_view name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return std::string();
  return LowerCase(name.substr(dot + 1));
}
