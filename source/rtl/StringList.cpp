// The string list: index access, name=value pairs, text files.
#include "rtl/StringList.h"

#include "platform/Files.h"
#include "rtl/Exception.h"
#include "rtl/Text.h"

void TStringList::Delete(int index) {
  // Called only for its range check: it throws EListError before erase could be given an iterator
  // outside the list.
  Strings(index);
  lines_.erase(lines_.begin() + index);
}

const std::string& TStringList::Strings(int index) const {
  if (index < 0 || index >= Count()) throw EListError(index);
  return lines_[static_cast<size_t>(index)];
}

void TStringList::SetStrings(int index, std::string line) {
  Strings(index);
  lines_[static_cast<size_t>(index)] = std::move(line);
}

int TStringList::IndexOfName(std::string_view name) const {
  for (size_t i = 0; i < lines_.size(); ++i) {
    const std::string& line = lines_[i];
    const size_t eq = line.find('=');
    // A line without '=' has no name and is skipped, while "=x" matches an empty name.
    if (eq != std::string::npos && SameText(std::string_view(line).substr(0, eq), name))
      return static_cast<int>(i);
  }
  return -1;
}

std::string TStringList::Values(std::string_view name) const {
  const int i = IndexOfName(name);
  if (i < 0) return std::string();
  const std::string& line = lines_[static_cast<size_t>(i)];
  // IndexOfName returns only lines that hold '=', so find succeeds here. The first '=' splits the
  // line: "a=b=c" gives "b=c" for a.
  return line.substr(line.find('=') + 1);
}

void TStringList::SetValues(std::string_view name, std::string_view value) {
  const int i = IndexOfName(name);
  if (value.empty()) {
    // Only the first match goes; a later line with the same name then becomes the one that Values
    // finds.
    if (i >= 0) Delete(i);
    return;
  }
  // The new line is built in full before the old one is replaced, so name and value may be views
  // into that old line.
  std::string line;
  line.reserve(name.size() + 1 + value.size());
  line.append(name).append(1, '=').append(value);
  if (i >= 0)
    lines_[static_cast<size_t>(i)] = std::move(line);
  else
    lines_.push_back(std::move(line));
}

std::string TStringList::Text() const {
  return JoinLines(lines_);
}

void TStringList::SetText(std::string_view text) {
  lines_ = SplitLines(text);
}

void TStringList::LoadFromFile(const std::string& path) {
  std::string content;
  // The file is read into a local text, so a failed read throws with the present lines unchanged.
  if (!platform::ReadWholeFile(path, content)) throw EFOpenError(path);
  SetText(content);
}

void TStringList::SaveToFile(const std::string& path) const {
  if (!platform::WriteWholeFile(path, Text())) throw EFCreateError(path);
}

size_t LineBreakAt(std::string_view text, size_t at) {
  if (text[at] == '\r') return at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1;
  if (text[at] == '\n') return at > 0 && text[at - 1] == '\r' ? 0 : 1;
  return 0;
}

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const size_t lineBreak = LineBreakAt(text, i);
    if (lineBreak == 0) continue;
    lines.emplace_back(text.substr(start, i - start));
    // The loop's own ++i steps over the last byte of the break. In "a\r\nb" the break at 1 has
    // length 2, so i becomes 2 and start 3, and the loop goes on at 'b'.
    i += lineBreak - 1;
    start = i + 1;
  }
  // Text after the last break is a line of its own. "a\n" therefore gives one line, "a\n\n" gives
  // "a" and an empty line, and an empty text gives none.
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

std::string JoinLines(const std::vector<std::string>& lines) {
  size_t size = 0;
  for (const std::string& line : lines) size += line.size() + 2;
  std::string text;
  text.reserve(size);
  for (const std::string& line : lines) text.append(line).append("\r\n");
  return text;
}
