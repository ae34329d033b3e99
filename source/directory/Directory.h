// The Directory unit: record strings (Tokens and the field escapes), the directory list
// classes that list a folder's entries or the machine's drives, the listing and size
// caches, and the folder walk that totals sizes.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "rtl/DateTime.h"
#include "rtl/StringList.h"
#include "rtl/Text.h"

namespace platform {
class DriveQueries;
}

// ---- Record strings ------------------------------------------------------------------

// One record string parsed into its items (normally name=value), in order. A comma
// outside braces separates items; braces group; an item that begins with '"' or '{' loses
// its first and last character; items are trimmed of codes 0 to 32 (but 1 to 4). An item
// between double quotes, as Text writes it, reads back exactly: untrimmed, with each
// doubled quote read as one.
class Tokens {
 public:
  // Raises Exception "Tokens, {...} do not match, TEXT" when the braces do not balance.
  explicit Tokens(std::string text);
  Tokens(const Tokens&) = delete;
  Tokens& operator=(const Tokens&) = delete;

  // The unescaped value of the first item named `name` (case ignored); empty if none.
  std::string Get(std::string_view name) const;
  // Sets the first item named `name` to name=value, or appends it; an empty value deletes
  // it. The value is taken as it is, without escaping.
  void Set(std::string_view name, std::string_view value);
  // The items as one record string, quoting items that need it.
  std::string Text() const;

  TStringList items;
};

// The item name=value as a record holds it so that it reads back exactly: between double
// quotes, as Text writes items, when the value holds a double quote or a control code or
// has a blank at either end; plain otherwise. The value is taken as it is, without
// escaping.
std::string RecordItem(std::string_view name, std::string_view value);
// Puts name=value, written as RecordItem writes it, in place of the record's first item
// named `name` (case ignored), or appends it; every other character of the record stays
// as it was. Raises the error of Tokens when the braces do not balance.
void SetRecordItem(std::string& record, std::string_view name, std::string_view value);

// Exchanges the characters the record format reserves ({ } , #) for stand-ins and the
// stand-ins for control codes 1 to 4, one for one; UnescapeField reverses it.
std::string EscapeField(std::string_view text);
std::string UnescapeField(std::string_view text);

// ---- Directory lists -------------------------------------------------------------------

// Why an entry's name cannot be carried by a record, so that the entry is left out.
enum class NameFault {
  // Windows: the name holds characters outside the system's code page, and the volume
  // keeps no 8.3 name to stand in for it.
  kNotInCodePage,
  // The name holds control codes 1 to 4, which records use for escaped characters.
  kEscapeCodes,
};

// An entry left out of a listing, with its name as the system gave it.
struct LeftOutEntry {
  std::string name;
  bool isDir = false;
  NameFault fault = NameFault::kEscapeCodes;
};

// A listing kept as one entry record string per listed entry, in enumeration order.
class ADirectory {
 public:
  virtual ~ADirectory();
  // The record string of entry i (0 <= i < entries.Count()).
  const std::string& Entry(int i) const { return entries.Strings(i); }

  TStringList entries;
  // Entries whose names no record can carry, in enumeration order; never cached.
  std::vector<LeftOutEntry> leftOut;
  // Entries listed under their 8.3 names because the code page cannot show their long
  // names: the 8.3 name, then the long name as the code page shows it; never cached.
  std::vector<std::pair<std::string, std::string>> shortNamed;
};

// Lists a folder (path ends in the delimiter) or, for the empty path, the drives.
// mode 0: files and folders; other modes: folders only; 2 or more: at most one folder.
// useCache non-zero answers from, and stores into, the listing caches.
// Every entry is one record: name, type (file or dir), size (a folder's only when the
// size cache knows it), path, last_write, the system, hidden and archive flags, attrib
// and the six raw file-time halves in braces. Skipped entries, "." and ".." are left
// out; a folder that cannot be read lists as empty.
class FDirectory : public ADirectory {
 public:
  FDirectory(std::string path, int mode, int useCache);
  ~FDirectory() override;
};

// A file time (100 ns units since 1601-01-01, UTC) as a local date-time value, shifted by
// the time-zone bias in minutes (UTC = local + bias) that was in force at the listing.
TDateTime FileTimeToLocalDateTime(uint64_t fileTime, int biasMinutes);

// ---- Drive list ------------------------------------------------------------------------

// The drive list is FDirectory("", mode, useCache): one record per drive (name, type hd,
// cd, fd or net, label, file_system), leaving out the drives that "skip_drives.txt" in the
// program folder names. The first drive listing, while that file is missing, leaves out
// removable and CD-ROM drives and creates the file naming them.

// True when the skip list's text (lines each followed by CR LF, lower-cased) names the
// drive (lower-cased). With '\\' drive letters are matched anywhere in the text, so
// "c:\windows" names C:; with '/' a drive is a mount point and a line must be that mount
// point, with or without a trailing '/', since "/" lies inside every other path.
bool SkipListNamesDrive(std::string_view skipText, std::string_view drive, char delim = PathDelim);

// Replaces the system's drive queries (nullptr restores them); for tests.
void SetDriveQueries(platform::DriveQueries* queries);

// ---- Caches and size totals --------------------------------------------------------------

// A folder's entry in the size cache: its subtree's total bytes (zero: no total known,
// never a cache hit) and the number of files counted in it.
struct FolderTotals {
  double total = 0;
  int32_t count = 0;
};

// Process-wide caches, keyed byte for byte; a lookup of an absent key adds it with a zero
// value. They live from the unit's initialisation to its finalisation. DirListCache holds
// complete folder listings by listed path; the size cache holds each folder's total and
// file count together by size key (folder path ending in the delimiter, '|', exclusion
// list), so that a cached answer costs one lookup; DriveListCache is the first drive
// listing made with the cache.
extern std::unordered_map<std::string, std::unique_ptr<TStringList>>* DirListCache;
extern TextMap<FolderTotals>* DirSizeCache;
extern std::unique_ptr<TStringList> DriveListCache;

// Bytes in a folder and its subfolders; adds the number of counted files to fileCount.
// cachedOnly non-zero answers from the size cache only, -1 when it knows no total.
// Otherwise a positive cached total answers, or the folder is walked depth-first, leaving
// out skipped entries, files with an excluded extension and links to folders, and every
// completed folder's total and count are cached; a folder that cannot be opened gives 0.
// excludeExts is ",ext1,ext2," of lower-case extensions whose files do not count.
double GetDirSize(const std::string& path, int cachedOnly, int32_t& fileCount,
                  const std::string& excludeExts);

// Writes a completed folder total into the size field of that folder's entry in the
// cached listing of its parent folder.
void UpdateListedSize(const std::string& folderPath, double total);

// The text through the last delimiter before the last character; empty without one.
std::string ParentPath(std::string_view path, char delim = PathDelim);
// The lower-cased text after the last '.' of a name; empty without one.
std::string LowerExt(std::string_view name);

// Unit start-up (creates the listing and size caches, in that order, emptying any that
// exist) and shutdown (releases them in the reverse order, and the drive list cache).
void InitializeDirectory();
void FinalizeDirectory();
