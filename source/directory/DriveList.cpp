// The drive list: one record per drive, "skip_drives.txt" and DriveListCache.
#include "directory/Directory.h"
#include "directory/DirectoryInternal.h"
#include "paths/Paths.h"
#include "platform/Drives.h"
#include "platform/Files.h"

namespace {

platform::DriveQueries* replacedQueries = nullptr;

platform::DriveQueries& Queries() {
  return replacedQueries ? *replacedQueries : platform::SystemDriveQueries();
}

struct DriveKind {
  const char* label;
  const char* type;
};

// The default label and the short type of a drive by its letter and its type.
DriveKind KindOf(const std::string& drive, int type) {
  if (drive == "A:" || drive == "B:") {
    if (type == platform::kDriveCdrom) return {"Floppy", "cd"};
    if (type == platform::kDriveRemote) return {"Floppy", "net"};
    return {"Floppy", "fd"};
  }
  switch (type) {
    case platform::kDriveCdrom:
      return {"Compact Disc", "cd"};
    case platform::kDriveRemote:
      return {"Network Drive", "net"};
    case platform::kDriveRemovable:
      return {"Removable Media", "hd"};
    default:
      return {"Local Disk", "hd"};
  }
}

}  // namespace

void SetDriveQueries(platform::DriveQueries* queries) {
  replacedQueries = queries;
}

bool SkipListNamesDrive(std::string_view skipText, std::string_view drive, char delim) {
  if (delim == '\\') return skipText.find(drive) != std::string_view::npos;
  for (const std::string& line : SplitLines(skipText)) {
    std::string_view text = TrimView(line);
    if (text.size() > 1 && text.back() == delim) text.remove_suffix(1);
    if (text == drive) return true;
  }
  return false;
}

void ListDrives(TStringList& entries, int useCache) {
  if (useCache && DriveListCache) {
    entries = *DriveListCache;
    return;
  }
  const std::string skipFile = ProgramDir + "skip_drives.txt";
  TStringList skip;
  if (platform::FileExists(skipFile)) skip.LoadFromFile(skipFile);
  const std::string skipText = LowerCase(skip.Text());

  platform::DriveQueries& queries = Queries();
  for (const std::string& drive : queries.Drives()) {
    if (SkipListNamesDrive(skipText, LowerCase(drive))) continue;
    const int type = queries.DriveType(drive);
    const DriveKind kind = KindOf(drive, type);
    std::string label, fileSystem;
    queries.VolumeInformation(drive, label, fileSystem);
    if (label.empty()) label = kind.label;
    // Until the user has a skip list, removable and CD-ROM drives go into a new one.
    if (!platform::FileExists(skipFile) &&
        (type == platform::kDriveRemovable || type == platform::kDriveCdrom)) {
      skip.Add(drive);
      continue;
    }
    // Escaped like every other record field, so that a label holding a comma or a brace
    // neither splits the record nor unbalances it.
    entries.Add("name=" + EscapeField(drive) + ",type=" + kind.type +
                ",label=" + EscapeField(label) + ",file_system=" + EscapeField(fileSystem));
  }
  if (!platform::FileExists(skipFile)) skip.SaveToFile(skipFile);
  if (useCache) DriveListCache = std::make_unique<TStringList>(entries);
}
