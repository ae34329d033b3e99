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
  for (const std::string& line : lines.Lines()) set.Add(line);
  bool added = false;
  for (const std::string& entry : DefaultSkipPaths()) {
    if (set.Add(entry)) {
      lines.Add(entry);
      added = true;
    }
  }
  if (rewriteFile && (readable || missing) && (added || missing) && ProgramDirFault().empty())
    platform::ReplaceWholeFile(file, lines.Text());

  return set;
}

bool SkipPathSet::Add(std::string_view entry) {
  std::string key = LowerCase(TrimView(entry));
  if (!key.empty()) {
    suffixes_[SuffixCode(key, false)] = true;
    if (key.size() > longest_) {
      longest_ = key.size();
      lengths_.resize(longest_ + 1, false);
    }
    lengths_[key.size()] = true;
  }
  return entries_.insert(std::move(key)).second;
}

void SkipPathSet::Clear() {
  entries_.clear();
  suffixes_.reset();
  lengths_.clear();
  longest_ = 0;
}

bool SkipPathSet::Skips(std::string_view path, char delim) const {
  const std::string_view p = TrimView(path);
  if (p.empty() || !suffixes_[SuffixCode(p, true)]) return false;

  // Only the path's last longest_ characters can hold a matching tail: lower-case
  // those alone, on the stack when they fit.
  const size_t n = std::min(p.size(), longest_);
  const size_t offset = p.size() - n;
  ScratchText<256> lower(n);
  for (size_t i = 0; i < n; ++i) lower.data()[i] = LowerChar(p[offset + i]);
  const std::string_view text = lower.view();

  auto isEntry = [&](std::string_view tail) {
    return lengths_[tail.size()] && entries_.find(tail) != entries_.end();
  };
  // The whole window is a tail when it is the whole path or follows a delimiter.
  if ((offset == 0 || p[offset - 1] == delim) && isEntry(text)) return true;
  // Every text after a delimiter is a tail; a path that ends in a delimiter ends the search.
  for (size_t cut = text.find(delim); cut != std::string_view::npos;
       cut = text.find(delim, cut + 1)) {
    const std::string_view tail = text.substr(cut + 1);
    if (tail.empty()) return false;
    if (isEntry(tail)) return true;
  }
  return false;
}

bool IsSkippedPath(std::string_view path, char delim) { return SkipPaths.Skips(path, delim); }
