// The user's regional settings and the system's lower-casing rules.
#pragma once

#include <string>

namespace platform {

// The date format in the tokens that the date-time texts use (y, m, d and '/'); the time
// format as the system gives it, for the date-time texts to take their choices from.
struct RegionalSettings {
  char dateSeparator = '/';
  std::string shortDateFormat = "m/d/yyyy";
  // A Windows time picture ("h:mm:ss tt") with the locale's time separator, or a strftime
  // format (T_FMT) with the 12-hour format that its %r stands for (T_FMT_AMPM).
  bool timePicture = false;
  std::string timeFormat = "%H:%M:%S";
  std::string twelveHourTimeFormat = "%I:%M:%S %p";
  std::string timeSeparator = ":";
  std::string amString = "AM";
  std::string pmString = "PM";
  char decimalSeparator = '.';
};

RegionalSettings ReadRegionalSettings();

// Fills table[c] with the lower-case form of byte c in the system code page.
void LoadLowerCaseTable(unsigned char* table);

}  // namespace platform
