// Regional settings from the LC_TIME locale of the environment.
#include "platform/Locale.h"

#include <langinfo.h>
#include <locale.h>

#include <cctype>
#include <cstring>

namespace platform {
namespace {

// Turns a strftime date format into date tokens. The first punctuation character becomes
// the separator, written as '/'.
void Convert(const char* format, std::string& out, char& separator) {
  for (const char* p = format; *p; ++p) {
    if (*p != '%') {
      // Only the first mark found, and later repeats of it, become '/'; a different mark is copied
      // as it stands. So "%d.%m.%Y" gives "dd/mm/yyyy" with '.' as separator.
      if (std::ispunct(static_cast<unsigned char>(*p)) && (!separator || *p == separator)) {
        separator = *p;
        out += '/';
      } else {
        out += *p;
      }
      continue;
    }
    // Steps past the '%' and then past flags and modifiers, so "%-d" gives "dd" just as "%d" does.
    ++p;
    while (*p == 'E' || *p == 'O' || *p == '-' || *p == '_' || *p == '0' || *p == '^') ++p;
    switch (*p) {
      case 'Y':
        out += "yyyy";
        break;
      case 'y':
        out += "yy";
        break;
      case 'm':
        out += "mm";
        break;
      case 'd':
        out += "dd";
        break;
      case 'e':
        out += "d";
        break;
      case 'D':
        out += "mm/dd/yy";
        if (!separator) separator = '/';
        break;
      case 'F':
        out += "yyyy/mm/dd";
        // The tokens carry '/' here too; the '-' of an ISO date survives only in separator, unless
        // an earlier mark has set it.
        if (!separator) separator = '-';
        break;
      case '%':
        out += '%';
        break;
      // A format that ends in a lone '%' leaves p on the terminator, and the loop's ++p would step
      // beyond it.
      case '\0':
        return;
      default:
        break;
    }
  }
}

}  // namespace

RegionalSettings ReadRegionalSettings() {
  RegionalSettings s;
  // The empty name takes the locale from the environment; LC_NUMERIC is included for the RADIXCHAR
  // read below.
  locale_t loc = newlocale(LC_TIME_MASK | LC_NUMERIC_MASK, "", static_cast<locale_t>(0));
  if (loc == static_cast<locale_t>(0)) return s;

  std::string date;
  char dateSep = 0;
  Convert(nl_langinfo_l(D_FMT, loc), date, dateSep);
  if (!date.empty()) {
    s.shortDateFormat = date;
    s.dateSeparator = dateSep ? dateSep : '/';
  }

  s.timeFormat = nl_langinfo_l(T_FMT, loc);
  s.twelveHourTimeFormat = nl_langinfo_l(T_FMT_AMPM, loc);
  s.amString = nl_langinfo_l(AM_STR, loc);
  s.pmString = nl_langinfo_l(PM_STR, loc);
  if (s.amString.empty()) s.amString = "AM";
  if (s.pmString.empty()) s.pmString = "PM";
  const char* radix = nl_langinfo_l(RADIXCHAR, loc);
  // A radix of several bytes does not fit in one char, so the default stays.
  if (radix && std::strlen(radix) == 1) s.decimalSeparator = radix[0];
  // The langinfo strings belong to loc, so it is freed only after the last of them is read.
  freelocale(loc);
  return s;
}

// The table needs room for 256 entries. Those not written, all of them when no locale can be made,
// keep what the caller put there.
void LoadLowerCaseTable(unsigned char* table) {
  // Only single-byte code sets map bytes above 127; in UTF-8 a byte is not a character.
  locale_t loc = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  if (loc == static_cast<locale_t>(0)) return;
  const char* codeset = nl_langinfo_l(CODESET, loc);
  const bool singleByte = codeset && std::strcmp(codeset, "UTF-8") != 0;
  for (int c = 0; c < 256; ++c) {
    if (c < 128 || singleByte) table[c] = static_cast<unsigned char>(tolower_l(c, loc));
  }
  freelocale(loc);
}

}  // namespace platform
