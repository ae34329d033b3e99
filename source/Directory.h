// The Directory unit: record strings (Tokens and the field escapes), the directory list
// classes that list a folder's entries or the machine's drives, the listing and size
// caches, and the folder walk that totals sizes.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

#include "rtl/StringList.h"

// ---- Record strings ------------------------------------------------------------------

// One record string parsed into its items (normally name=value), in order. A comma
// outside braces separates items; braces group; an item that begins with '"' or '{' loses
// its first and last character; items are trimmed of codes 0 to 32.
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

// Exchanges the characters the record format reserves ({ } , #) for stand-ins and the
// stand-ins for control codes 1 to 4, one for one; UnescapeField reverses it.
std::string EscapeField(std::string_view text);
std::string UnescapeField(std::string_view text);

// ---- Directory lists -------------------------------------------------------------------

// A listing kept as one entry record string per listed entry, in enumeration order.
class ADirectory {
 public:
  virtual ~ADirectory();
  // The record string of entry i (0 <= i < entries.Count()).
  const std::string& Entry(int i) const { return entries.Strings(i); }

  TStringList entries;
};

// Lists a folder (path ends in the delimiter) or, for the empty path, the drives.
// mode 0: files and folders; other modes: folders only; 2 or more: at most one folder.
// useCache non-zero answers from, and stores into, the listing caches.
class FDirectory : public ADirectory {
 public:
  FDirectory(std::string path, int mode, int useCache);
  ~FDirectory() override;
};

// ---- Caches and size totals --------------------------------------------------------------

// Process-wide caches, keyed byte for byte; a lookup of an absent key adds it with a zero
// value. They live from the unit's initialisation to its finalisation.
extern std::unordered_map<std::string, std::unique_ptr<TStringList>>* DirListCache;
extern std::unordered_map<std::string, double>* DirSizeCache;
extern std::unordered_map<std::string, int32_t>* DirCountCache;
extern std::unique_ptr<TStringList> DriveListCache;

// Bytes in a folder and its subfolders; adds the number of counted files to fileCount.
// cachedOnly non-zero answers from the size caches only, -1 when they know no total.
// excludeExts is ",ext1,ext2," of lower-case extensions whose files do not count.
double GetDirSize(std::string path, int cachedOnly, int32_t& fileCount,
                  const std::string& excludeExts);

// Writes a completed folder total into the size field of that folder's entry in the
// cached listing of its parent folder.
void UpdateListedSize(const std::string& folderPath, double total);

// The text through the last delimiter before the last character; empty without one.
std::string ParentPath(std::string_view path);
// The lower-cased text after the last '.' of a name; empty without one.
std::string LowerExt(std::string_view name);

// Unit start-up (creates the three caches, in the order list, size, count) and shutdown.
void InitializeDirectory();
void FinalizeDirectory();
