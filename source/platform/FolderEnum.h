// Enumeration of one folder's entries, with what the system's find functions report.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Attribute bits and the reparse tag bit as the find functions report them.
inline constexpr uint32_t kAttrReadOnly = 0x1;
inline constexpr uint32_t kAttrHidden = 0x2;
inline constexpr uint32_t kAttrSystem = 0x4;
inline constexpr uint32_t kAttrDirectory = 0x10;
inline constexpr uint32_t kAttrArchive = 0x20;
inline constexpr uint32_t kAttrReparsePoint = 0x400;
// A reparse point with this tag bit stands for another name (junction, symbolic link).
inline constexpr uint32_t kReparseTagNameSurrogate = 0x20000000;

// One entry of a folder. Times are file times: units of 100 ns since 1601-01-01, UTC.
struct FindData {
  uint32_t attributes = 0;
  uint64_t creationTime = 0;
  uint64_t lastAccessTime = 0;
  uint64_t lastWriteTime = 0;
  uint32_t sizeHigh = 0;
  uint32_t sizeLow = 0;
  uint32_t reparseTag = 0;  // meaningful when attributes has kAttrReparsePoint
  std::string name;
  // The 8.3 name; on Linux, which has none, the name itself.
  std::string shortName;

  // The size in bytes, put together from its two halves.
  double Size() const { return sizeHigh * 4294967296.0 + sizeLow; }
};

// "." and "..", the names a folder lists for itself and its parent.
inline bool IsSelfOrParentName(std::string_view name) {
  return name == "." || name == "..";
}

// Why a folder could not be opened. A folder that does not exist (or is no longer a
// folder) and one the user may not read stay so; any other failure (no descriptors left,
// no memory, an I/O error) may pass.
enum class OpenFault { kNone, kMissing, kDenied, kOther };

// How much of an entry the caller reads. kSizes fills the name, the attributes, the sizes
// and the reparse tag (a folder walk); kAll fills every field (a folder listing).
enum class EntryDetail { kSizes, kAll };

// The entries of one folder, "." and ".." included where the system has them, in the
// order the system yields them. A symbolic link is reported as itself, never followed:
// on Linux it carries kAttrReparsePoint with a name-surrogate tag, and kAttrDirectory
// when it names a folder (kAttrArchive otherwise, as a file link has on Windows).
class FolderEnum {
 public:
  // Opens the folder `folder` (ending in the delimiter; empty for the current folder).
  explicit FolderEnum(const std::string& folder);
  // Opens the subfolder `name` of the open enumeration `parent`, or, without a parent,
  // the folder `folder`: its full path, ending in the delimiter. On Linux the subfolder is
  // opened relative to its parent, and one that has been replaced by a link fails to open
  // as missing; without a parent a non-empty `name` says that `folder` is a subfolder met
  // in a walk, and its last component is not followed when it is a link either.
  FolderEnum(const FolderEnum* parent, const std::string& name, const std::string& folder);
  ~FolderEnum();
  FolderEnum(const FolderEnum&) = delete;
  FolderEnum& operator=(const FolderEnum&) = delete;

  // False when the folder could not be opened (missing, no access, path too long).
  bool IsOpen() const;
  // Why it could not be opened; kNone when it is open.
  OpenFault Fault() const;
  // Fills `entry` with the next entry; false at the end or on any failure.
  bool Next(FindData& entry, EntryDetail detail);
  // After Next answered false: true when the folder's entries ran out, false when reading
  // failed before the end (or the folder never opened).
  bool Complete() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// An entry's name as the system's wide find data holds it, beside the name the code page
// shows: a code page that cannot spell a name shows '?' or a look-alike letter in its place
// ("Tagliche.ovj" for "Tägliche.ovj"), a name that opens nothing.
struct EntryName {
  std::string listed;     // the name as the folder enumeration above lists it
  std::string shortName;  // its 8.3 name, which the code page spells; empty when there is none
  std::string utf8;       // the real name, in UTF-8
  bool spelled = true;    // the code page spells the real name exactly
};

// The names of the entries of the folder `folder` (ending in the delimiter) that the code
// page does not spell exactly. Linux, whose names are bytes without a code page: none.
std::vector<EntryName> UnspelledNames(const std::string& folder);

// For tests, since a read that fails midway cannot be caused at will: the enumeration of
// the folder `folder` (its full path, as opened) fails after handing out `entries`
// entries ("." and ".." count where the system has them). An empty folder text ends it.
void FailFolderReadsAfter(const std::string& folder, int entries);

}  // namespace platform
