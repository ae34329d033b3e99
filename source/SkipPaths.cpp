// The skip-path set: entries from "skip_paths.txt" and the defaults, and the test that
// listings and folder walks apply to every entry they meet.
#include <array>

#include "Paths.h"
#include "Sched_main.h"
#include "platform/Files.h"
#include "rtl/StringList.h"

SkipPathSet SkipPaths;

namespace {

// One flag per suffix code: the last byte of a text as the high byte, the byte before it
// (0 for a one-character text) as the low byte. A path whose code no entry has is not
// skipped, whatever else it holds.
std::array<bool, 65536> suffixFilter{};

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

SkipPathSet BuildSkipPaths() {
  const std::string file = ProgramDir + "skip_paths.txt";
  TStringList lines;
  bool readable = true;
  const bool exists = platform::FileExists(file);
  if (exists) {
    std::string content;
    readable = platform::ReadWholeFile(file, content);
    if (readable) lines.SetText(content);
  }

  // The defaults that the file lacks go after its own lines; a file that could not be read
  // is not rewritten, so that nothing the user wrote in it is lost.
  SkipPathSet set;
  for (const std::string& line : lines.Lines()) set.insert(LowerCase(TrimView(line)));
  bool added = false;
  for (const std::string& entry : DefaultSkipPaths()) {
    if (set.insert(LowerCase(TrimView(entry))).second) {
      lines.Add(entry);
      added = true;
    }
  }
  if (readable && (added || !exists)) platform::WriteWholeFile(file, lines.Text());

  suffixFilter.fill(false);
  for (const std::string& entry : set)
    if (!entry.empty()) suffixFilter[SuffixCode(entry, false)] = true;
  return set;
}

bool IsSkippedPath(std::string_view path) {
  const std::string_view p = TrimView(path);
  if (p.empty() || !suffixFilter[SuffixCode(p, true)]) return false;

  const std::string lower = LowerCase(p);
  const std::string_view text = lower;
  if (SkipPaths.find(text) != SkipPaths.end()) return true;
  for (size_t cut = text.find(PathDelim); cut != std::string_view::npos;
       cut = text.find(PathDelim, cut + 1)) {
    const std::string_view tail = text.substr(cut + 1);
    if (tail.empty()) return false;
    if (SkipPaths.find(tail) != SkipPaths.end()) return true;
  }
  return false;
}
