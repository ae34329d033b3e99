// Text helpers shared by every unit.
#include "rtl/Text.h"

#include <cstdio>

#include "platform/Console.h"
#include "platform/Locale.h"
#include "rtl/DisplayText.h"

namespace {
constexpr std::array<unsigned char, 256> AsciiLower() {
  std::array<unsigned char, 256> table{};
  // Here only A to Z change, as 'A' (65) to 'a' (97); bytes from 128 up map to themselves.
  for (int c = 0; c < 256; ++c)
    table[c] = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return table;
}
}  // namespace

// Constant-initialised, so it is ready before any unit initialises.
std::array<unsigned char, 256> LowerTable = AsciiLower();

void LoadLowerCaseTable() {
  platform::LoadLowerCaseTable(LowerTable.data());
}

std::string_view TrimView(std::string_view text) {
  // Bytes up to 32 are trimmed, so tabs and line breaks go too. The unsigned casts below keep
  // bytes from 128 up, which would be negative where char is signed. The result points into the
  // caller's text.
  size_t first = 0, last = text.size();
  while (first < last && static_cast<unsigned char>(text[first]) <= 32) ++first;
  while (last > first && static_cast<unsigned char>(text[last - 1]) <= 32) --last;
  return text.substr(first, last - first);
}

std::string LowerCase(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = LowerChar(c);
  return result;
}

bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (LowerChar(a[i]) != LowerChar(b[i])) return false;
  return true;
}

std::string ExtractFileExt(std::string_view path, std::string_view delimiters) {
#ifdef _WIN32
  if (delimiters.empty()) delimiters = "\\:";
#else
  if (delimiters.empty()) delimiters = "/";
#endif
  // Searching from the end finds the last dot: "a.tar.gz" gives ".gz". A delimiter met first ends
  // the search, so with '/' the path "dir.d/file" has no extension.
  for (size_t i = path.size(); i-- > 0;) {
    if (path[i] == '.') return std::string(path.substr(i));
    if (delimiters.find(path[i]) != std::string_view::npos) break;
  }
  return std::string();
}

std::string FloatToStr(double value) {
  char buffer[64];
  // Fifteen significant digits hide binary rounding: 0.1 + 0.2 gives "0.3".
  int n = std::snprintf(buffer, sizeof buffer, "%.15g", value);
  return std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0);
}

std::string ReportText(std::string_view systemText) {
  // DisplayText decodes UTF-8, so the text is converted before escaping and converted back
  // afterwards.
  return platform::Utf8ToSystemText(DisplayText(platform::SystemTextToUtf8(systemText)));
}
