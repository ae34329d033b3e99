// Regional settings from the user's locale.
#include "platform/Locale.h"

#include <windows.h>

namespace platform {
namespace {

std::string LocaleText(LCTYPE type, const char* fallback) {
  char buffer[128];
  int n = GetLocaleInfoA(LOCALE_USER_DEFAULT, type, buffer, sizeof buffer);
  return n > 1 ? std::string(buffer, static_cast<size_t>(n - 1)) : std::string(fallback);
}

// Turns a date picture ("M/d/yyyy") into the date tokens: the separator becomes '/'.
std::string Convert(const std::string& picture, char separator) {
  std::string out;
  for (size_t i = 0; i < picture.size(); ++i) {
    const char c = picture[i];
    if (c == '\'') {
      size_t end = picture.find('\'', i + 1);
      if (end == std::string::npos) end = picture.size();
      out += '"' + picture.substr(i + 1, end - i - 1) + '"';
      i = end;
    } else if (c == separator) {
      out += '/';
    } else if (c == 'M') {
      out += 'm';
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

RegionalSettings ReadRegionalSettings() {
  RegionalSettings s;
  const std::string dateSep = LocaleText(LOCALE_SDATE, "/");
  s.dateSeparator = dateSep[0];
  s.shortDateFormat = Convert(LocaleText(LOCALE_SSHORTDATE, "M/d/yyyy"), s.dateSeparator);
  s.timePicture = true;
  s.timeFormat = LocaleText(LOCALE_STIMEFORMAT, "HH:mm:ss");
  s.timeSeparator = LocaleText(LOCALE_STIME, ":");
  s.amString = LocaleText(LOCALE_S1159, "AM");
  s.pmString = LocaleText(LOCALE_S2359, "PM");
  s.decimalSeparator = LocaleText(LOCALE_SDECIMAL, ".")[0];
  return s;
}

void LoadLowerCaseTable(unsigned char* table) {
  // Bytes of a double-byte code page are not characters on their own: ASCII only there.
  CPINFO info;
  const bool singleByte = GetCPInfo(CP_ACP, &info) && info.MaxCharSize == 1;
  for (int c = 0; c < 256; ++c) {
    char ch = static_cast<char>(c);
    if (c >= 128 && !singleByte) continue;
    CharLowerBuffA(&ch, 1);
    table[c] = static_cast<unsigned char>(ch);
  }
}

}  // namespace platform
