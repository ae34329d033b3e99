// The long time format in which moments are written, composed from the few choices that a
// locale's own time format makes, so that every moment written reads back to the second.
#pragma once

#include <string>
#include <string_view>

// What a locale's time format decides about a written time. Everything else in it (words
// such as "kl.", "時", quoted text, a missing seconds field) is left out.
struct TimeFormatChoices {
  bool twelveHour = false;       // hours 1 to 12 with an AM or PM designator
  bool leadingZero = true;       // hours always in two digits
  bool designatorFirst = false;  // the designator stands before the time
  char separator = ':';          // between hours, minutes and seconds
};

// The choices of a strftime time format such as T_FMT ("%H:%M:%S", "%p %I時%M分%S秒",
// "kl. %H.%M.%S"); `twelveHourFormat` is what %r stands for (T_FMT_AMPM).
TimeFormatChoices ChoicesOfStrftimeFormat(std::string_view format,
                                          std::string_view twelveHourFormat = "%I:%M:%S %p");

// The choices of a Windows time picture ("HH:mm:ss", "tt h:mm:ss", "HH' h 'mm") with the
// locale's time separator, which counts where the picture shows no usable one.
TimeFormatChoices ChoicesOfTimePicture(std::string_view picture, std::string_view separator);

// The long time format of the choices in the tokens of the date-time texts, ':' standing
// for the separator: "hh:nn:ss", "h:nn:ss AMPM", "AMPM hh:nn:ss".
std::string LongTimeFormatOf(const TimeFormatChoices& choices);
