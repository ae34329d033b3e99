// The directory list classes: a folder's entries as record strings, and their times.
#include "directory/Directory.h"
#include "directory/DirectoryInternal.h"
#include "paths/Paths.h"
#include "platform/FolderEnum.h"
#include "platform/TimeZone.h"

namespace {

// True when the name holds control codes 1 to 4: records use them for escaped
// characters, so such a name would read back as another.
bool HoldsEscapeCodes(std::string_view name) {
  for (char c : name)
    if (c >= '\x01' && c <= '\x04') return true;
  return false;
}

// Days from 1601-01-01, where file times count from, to 1899-12-30, day 0 of date-time values.
constexpr int64_t kFileTimeDayOffset = 109205;
constexpr int64_t kMSecsPerDay = 86400000;

std::string TypeOf(uint32_t attributes) {
  return (attributes & platform::kAttrDirectory) ? "dir" : "file";
}

void AppendTimeHalves(std::string& record, uint64_t fileTime) {
  record += std::to_string(static_cast<uint32_t>(fileTime));
  record += ',';
  record += std::to_string(static_cast<uint32_t>(fileTime >> 32));
  record += ',';
}

// The record of one accepted entry of the folder `path`, showing the name `shown`.
std::string EntryRecord(const std::string& path, const platform::FindData& entry,
                        const std::string& shown, int bias) {
  const bool isDir = entry.attributes & platform::kAttrDirectory;

  std::string size;
  if (isDir) {
    int32_t count = 0;
    const double total = GetDirSize(path + entry.name, 1, count, std::string());
    if (total > 0) size = FloatToStr(total);
  } else {
    size = FloatToStr(entry.Size());
  }

  std::string record = RecordItem("name", EscapeField(shown));
  record += ",type=";
  record += TypeOf(entry.attributes);
  record += ",size=" + size;
  record += ',' + RecordItem("path", EscapeField(path));
  record += ",last_write=" + DateTimeToStr(FileTimeToLocalDateTime(entry.lastWriteTime, bias));
  if (entry.attributes & platform::kAttrSystem) record += ",system=true";
  if (entry.attributes & platform::kAttrHidden) record += ",hidden=true";
  if (entry.attributes & platform::kAttrArchive) record += ",archive=true";
  record += ",attrib=" + std::to_string(entry.attributes);
  record += ",times={";
  AppendTimeHalves(record, entry.creationTime);
  AppendTimeHalves(record, entry.lastAccessTime);
  AppendTimeHalves(record, entry.lastWriteTime);
  record += '}';
  return record;
}

void ListFolder(ADirectory& list, const std::string& path, int mode) {
  platform::FolderEnum folder(path);
  if (!folder.IsOpen()) return;
  // One bias for the whole listing: the one in force now, whatever each entry's date.
  const int bias = platform::TimeZoneBias();
  platform::FindData entry;
  std::string full = path;
  int accepted = 0;
  while ((mode < 2 || accepted == 0) && folder.Next(entry, platform::EntryDetail::kAll)) {
    if (mode != 0 && !(entry.attributes & platform::kAttrDirectory)) continue;
    if (platform::IsSelfOrParentName(entry.name)) continue;
    full.resize(path.size());
    full += entry.name;
    if (IsSkippedPath(full)) continue;
    const std::string* shown;
    NameFault fault;
    if (!ShownName(entry, shown, fault)) {
      list.leftOut.push_back(
          {entry.name, (entry.attributes & platform::kAttrDirectory) != 0, fault});
      continue;
    }
    if (shown != &entry.name) list.shortNamed.emplace_back(*shown, entry.name);
    ++accepted;
    list.entries.Add(EntryRecord(path, entry, *shown, bias));
  }
}

}  // namespace

bool ShownName(const platform::FindData& entry, const std::string*& shown, NameFault& fault) {
  shown = &entry.name;
  if (entry.name.find('?') != std::string::npos && entry.shortName != entry.name) {
    shown = &entry.shortName;
    if (entry.shortName.empty()) {
      fault = NameFault::kNotInCodePage;
      return false;
    }
  }
  if (HoldsEscapeCodes(*shown)) {
    fault = NameFault::kEscapeCodes;
    return false;
  }
  return true;
}

ADirectory::~ADirectory() = default;

FDirectory::FDirectory(std::string path, int mode, int useCache) {
  if (path.empty()) {
    ListDrives(entries, useCache);
    return;
  }
  // The lookup adds an empty entry for a folder not listed before, whatever useCache says.
  if (const std::unique_ptr<TStringList>& cached = (*DirListCache)[path]; useCache && cached) {
    entries = *cached;
    return;
  }
  ListFolder(*this, path, mode);
  if (mode == 0 && useCache) (*DirListCache)[path] = std::make_unique<TStringList>(entries);
}

FDirectory::~FDirectory() = default;

TDateTime FileTimeToLocalDateTime(uint64_t fileTime, int biasMinutes) {
  // To the millisecond, as the system's calendar conversion gives it. The shift to local
  // time is made in whole milliseconds, before the date and the time of day are encoded
  // apart: a value before 1899-12-30 counts its time of day away from day 0.
  const int64_t local = static_cast<int64_t>(fileTime / 10000) - int64_t{biasMinutes} * 60000;
  const int64_t dayNumber = local >= 0 ? local / kMSecsPerDay : -((-local - 1) / kMSecsPerDay) - 1;
  const int64_t msecOfDay = local - dayNumber * kMSecsPerDay;
  return ComposeDateTime(static_cast<double>(dayNumber - kFileTimeDayOffset),
                         static_cast<double>(msecOfDay) / kMSecsPerDay);
}
