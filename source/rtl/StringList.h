// An ordered list of text lines, readable by index and as name=value pairs, and
// loadable from and savable to the system's text files.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class TStringList {
 public:
  int Count() const { return static_cast<int>(lines_.size()); }
  void Add(std::string line) { lines_.push_back(std::move(line)); }
  void Clear() { lines_.clear(); }
  void Delete(int index);

  // Line `index`; raises EListError "List index out of bounds (index)" outside the list.
  const std::string& Strings(int index) const;
  void SetStrings(int index, std::string line);

  // The first line whose text before its first '=' equals name, ignoring case; -1 if none.
  int IndexOfName(std::string_view name) const;
  // The text after the first '=' of that line; empty when there is no such line.
  std::string Values(std::string_view name) const;
  // Replaces that line by name=value in place, or appends it; an empty value deletes it.
  void SetValues(std::string_view name, std::string_view value);

  // Every line followed by CR LF.
  std::string Text() const;
  // Replaces the lines by those of text; CR LF, LF and CR each end a line.
  void SetText(std::string_view text);

  // Replaces the lines by the file's; raises EFOpenError "Cannot open file PATH".
  void LoadFromFile(const std::string& path);
  // Writes Text() to the file; raises EFCreateError "Cannot create file PATH".
  void SaveToFile(const std::string& path) const;

  const std::vector<std::string>& Lines() const { return lines_; }

 private:
  std::vector<std::string> lines_;
};

// The length of the line break that ends a line at text[at]: 2 for CR LF, 1 for a CR or
// an LF alone, 0 where no line ends. An LF right after a CR belongs to that CR, so a text
// read piece by piece counts the same line ends as the whole text.
size_t LineBreakAt(std::string_view text, size_t at);

// Splits text into lines at CR LF, LF or CR; a final line break ends the last line.
std::vector<std::string> SplitLines(std::string_view text);

// Every line followed by CR LF, as the system's text files are written.
std::string JoinLines(const std::vector<std::string>& lines);
