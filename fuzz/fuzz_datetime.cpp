// Fuzzes the reading of date-time texts under 24- and 12-hour settings: a text either
// reads, and then writes and reads back to the same second, or fails with its message.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "rtl/DateTime.h"
#include "rtl/Exception.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  DateSeparator = '-';
  ShortDateFormat = "yyyy/mm/dd";
  TimeSeparator = data[0] & 2 ? '.' : ':';
  LongTimeFormat = data[0] & 1 ? "h:nn:ss AMPM" : "hh:nn:ss";
  TimeAMString = "AM";
  TimePMString = "PM";
  DecimalSeparator = TimeSeparator == '.' ? ',' : '.';
  SetClock([] { return EncodeDate(2026, 12, 16) + 0.5; });

  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  TDateTime value;
  try {
    value = StrToDateTime(text);
  } catch (const EConvertError& e) {
    if (e.Message() != "'" + text + "' is not a valid date and time") std::abort();
    return 0;
  }
  int y, m, d, h, n, s, ms;
  DecodeDate(value, y, m, d);
  DecodeTime(value, h, n, s, ms);
  // Before 1899-12-30 the day count is negative and the time of day is subtracted.
  const TDateTime date = EncodeDate(y, m, d), time = EncodeTime(h, n, s, 0);
  const TDateTime toSecond = date >= 0 ? date + time : date - time;
  if (StrToDateTime(DateTimeToStr(value)) != toSecond) std::abort();
  return 0;
}
