// The skip-path set: entries from "skip_paths.txt" and the defaults, and the test that
// listings and folder walks apply to every entry they meet.
#include <algorithm>
#include <array>

#include "paths/Paths.h"
#include "sched/SharedValues.h"
#include "platform/Files.h"
#include "rtl/Exception.h"
#include "rtl/StringList.h"

SkipPathSet SkipPaths;

namespace {

// One flag per suffix code: the last byte of a text as the high byte, the byte before it
// (0 for a one-character text) as the low byte. A path whose code no entry has is not
// skipped, whatever else it holds.
std::array<bool, 65536> suffixFilter{};

// The lengths that entries have: a tail of any other length matches nothing, and a path
// can only match in its last longestEntry characters.
std::vector<bool> entryLengths;
size_t longestEntry = 0;

unsigned SuffixCode(std::string_view text, bool lowerCase) {
  auto byte = [&](char c) {
    return lowerCase ? LowerTable[static_cast<unsigned char>(c)] : static_cast<unsigned char>(c);
  };
  const unsigned last = byte(text.back());
  const unsigned before = text.size() > 1 ? byte(text[text.size() - 2]) : 0;
  return last << 8 | before;
}

std::string Native(std::string entry) {
  for (char& c : entry)
    if (c == '\\') c = PathDelim;
  return entry;
}

}  // namespace

std::vector<std::string> DefaultSkipPaths() {
  std::vector<std::string> list = {
      "Temporary Internet Files",
      "RECYCLER",
      "System Volume Information",
      "pagefile.sys",
      "win386.swp",
      ProgramName + ".exe",
      Native("Microsoft\\Windows\\UsrClass.dat"),
      Native("Microsoft\\Windows\\UsrClass.dat.LOG"),
      "NTUSER.DAT",
      "ntuser.dat.LOG",
      Native("system32\\config\\default"),
      Native("system32\\config\\default.LOG"),
      Native("system32\\config\\SAM"),
      Native("system32\\config\\SAM.LOG"),
      Native("system32\\config\\SECURITY"),
      Native("system32\\config\\SECURITY.LOG"),
      Native("system32\\config\\software"),
      Native("system32\\config\\software.LOG"),
      Native("system32\\config\\system"),
      Native("system32\\config\\SYSTEM.ALT"),
      Native("system32\\Perflib_Perfdata_400.dat"),
  };
#ifndef _WIN32
  // A walk of the root must never enter the kernel's own file systems.
  for (const char* path : {"/proc", "/sys", "/dev", "/run"}) list.emplace_back(path);
#endif
  return list;
}

SkipPathSet BuildSkipPaths(bool rewriteFile, std::string* fault) {
  const std::string file = ProgramDir + kSkipPathsFileName;
  TStringList lines;
  bool missing, readable;
  {
    // Its entries decide which job files a refresh sees: only a file of the user's own that
    // no one else may change is taken.
    platform::OwnFileOptions options;
    options.othersMustNotWrite = true;
    platform::OwnFile skipFile(file, options);
    missing = !skipFile.IsOpen() && skipFile.Missing();
    std::string content;
    readable = skipFile.ReadAll(content);
    if (readable) lines.SetText(content);
    if (!readable && !missing && fault) *fault = EFOpenError(file, skipFile.Reason()).Message();
  }

  // The defaults that the file lacks go after its own lines; a file that could not be read
  // is not rewritten, so that nothing the user wrote in it is lost, nor is a file in a
  // program folder the scheduler does not run from.
  SkipPathSet set;
  for (const std::string& line : lines.Lines()) set.insert(LowerCase(TrimView(line)));
  bool added = false;
  for (const std::string& entry : DefaultSkipPaths()) {
    if (set.insert(LowerCase(TrimView(entry))).second) {
      lines.Add(entry);
      added = true;
    }
  }
  if (rewriteFile && (readable || missing) && (added || missing) && ProgramDirFault().empty())
    platform::ReplaceWholeFile(file, lines.Text());

  suffixFilter.fill(false);
  longestEntry = 0;
  for (const std::string& entry : set) longestEntry = std::max(longestEntry, entry.size());
  entryLengths.assign(longestEntry + 1, false);
  for (const std::string& entry : set) {
    if (entry.empty()) continue;
    suffixFilter[SuffixCode(entry, false)] = true;
    entryLengths[entry.size()] = true;
  }
  return set;
}

bool IsSkippedPath(std::string_view path) {
  const std::string_view p = TrimView(path);
  if (p.empty() || !suffixFilter[SuffixCode(p, true)]) return false;

  // Only the path's last longestEntry characters can hold a matching tail: lower-case
  // those alone, on the stack when they fit.
  const size_t n = std::min(p.size(), longestEntry);
  const size_t offset = p.size() - n;
  char stackBuffer[256];
  std::string heapBuffer;
  char* lower = stackBuffer;
  if (n > sizeof stackBuffer) {
    heapBuffer.resize(n);
    lower = heapBuffer.data();
  }
  for (size_t i = 0; i < n; ++i) lower[i] = LowerChar(p[offset + i]);
  const std::string_view text(lower, n);

  auto isEntry = [&](std::string_view tail) {
    return entryLengths[tail.size()] && SkipPaths.find(tail) != SkipPaths.end();
  };
  // The whole window is a tail when it is the whole path or follows a delimiter.
  if ((offset == 0 || p[offset - 1] == PathDelim) && isEntry(text)) return true;
  // Every text after a delimiter is a tail; a path that ends in a delimiter ends the search.
  for (size_t cut = text.find(PathDelim); cut != std::string_view::npos;
       cut = text.find(PathDelim, cut + 1)) {
    const std::string_view tail = text.substr(cut + 1);
    if (tail.empty()) return false;
    if (isEntry(tail)) return true;
  }
  return false;
}
