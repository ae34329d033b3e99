// Word splitting of command lines as a POSIX shell does it, with no expansions.
#include "platform/posix/ShellWords.h"

namespace platform {

bool SplitShellWords(std::string_view line, std::vector<std::string>& words, std::string& error) {
  words.clear();
  std::string word;
  bool inWord = false;  // a word has begun, though it may still be empty ('' or "")
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == ' ' || c == '\t' || c == '\n') {
      if (inWord) words.push_back(std::move(word));
      word.clear();
      inWord = false;
    } else if (c == '\\') {
      if (i + 1 == line.size()) {
        word += c;  // nothing left to escape: the backslash stands for itself
        inWord = true;
      } else if (line[++i] != '\n') {
        word += line[i];
        inWord = true;
      }
    } else if (c == '\'') {
      const size_t end = line.find('\'', i + 1);
      if (end == std::string_view::npos) {
        error = "a single quote is not closed";
        return false;
      }
      word.append(line.substr(i + 1, end - i - 1));
      inWord = true;
      i = end;
    } else if (c == '"') {
      inWord = true;
      for (++i;; ++i) {
        if (i == line.size()) {
          error = "a double quote is not closed";
          return false;
        }
        const char d = line[i];
        if (d == '"') break;
        if (d == '\\' && i + 1 < line.size()) {
          const char next = line[i + 1];
          if (next == '$' || next == '`' || next == '"' || next == '\\') {
            word += next;
            ++i;
            continue;
          }
          if (next == '\n') {
            ++i;
            continue;
          }
        }
        word += d;
      }
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(std::move(word));
  return true;
}

}  // namespace platform
