// The user's regional settings and the system's lower-casing rules.
#pragma once

#include <string>

namespace platform {

// Date and time formats in the tokens that the date-time texts use: y, m, d and '/' for
// the date; h, n, s and ':' for the time, "AMPM" where a 12-hour clock shows it.
struct RegionalSettings {
  char dateSeparator = '/';
  std::string shortDateFormat = "m/d/yyyy";
  char timeSeparator = ':';
  std::string longTimeFormat = "hh:nn:ss";
  std::string amString = "AM";
  std::string pmString = "PM";
  char decimalSeparator = '.';
};

RegionalSettings ReadRegionalSettings();

// Fills table[c] with the lower-case form of byte c in the system code page.
void LoadLowerCaseTable(unsigned char* table);

}  // namespace platform
