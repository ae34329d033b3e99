// Date-time values as day counts since 1899-12-30 (the fraction is the time of day), the
// process-wide format settings, and the conversions between values and texts.
#pragma once

#include <functional>
#include <string>

using TDateTime = double;

// Process-wide format settings. LoadRegionalSettings fills them from the user's regional
// settings; the scheduler then puts its own date format in place.
extern char DateSeparator;           // stands for '/' in ShortDateFormat
extern std::string ShortDateFormat;  // y, m, d tokens, '/' for the separator
extern char TimeSeparator;           // stands for ':' in LongTimeFormat
extern std::string LongTimeFormat;   // h, n (or m after h), s, z tokens, AMPM for 12 hours
extern std::string TimeAMString;
extern std::string TimePMString;
extern char DecimalSeparator;

// Reads the user's regional date and time settings into the values above.
void LoadRegionalSettings();

TDateTime EncodeDate(int year, int month, int day);  // raises EConvertError when invalid
TDateTime EncodeTime(int hour, int min, int sec, int msec);
// A date (a whole day count) and a time of day as one value. Before 1899-12-30 the time of
// day counts away from day 0, as the fraction of such a value does: 1899-12-29 06:00 is
// -1.25.
TDateTime ComposeDateTime(TDateTime date, TDateTime time);
void DecodeDate(TDateTime value, int& year, int& month, int& day);
void DecodeTime(TDateTime value, int& hour, int& min, int& sec, int& msec);
// 1 for Sunday, 2 for Monday, up to 7 for Saturday.
int DayOfWeek(TDateTime value);

// The current local date and time, the date at 00:00, and the time of day alone.
TDateTime Now();
TDateTime Date();
TDateTime Time();

// Replaces the clock that Now, Date and Time read; an empty function restores the system's.
void SetClock(std::function<TDateTime()> clock);

// Formats with date tokens (y, m, d, '/') and time tokens (h, n, s, z, AMPM, am/pm, ':').
std::string FormatDateTime(const std::string& format, TDateTime value);

// The short date, then a blank and the long time unless hours, minutes and seconds are 0.
std::string DateTimeToStr(TDateTime value);

// Reads a short date optionally followed by a time, or a time alone (no date part).
// Raises EConvertError "'TEXT' is not a valid date and time" on anything else.
TDateTime StrToDateTime(const std::string& text);
bool TryStrToDateTime(const std::string& text, TDateTime& value);

// Reads a job's time of day: as TryStrToDateTime reads it under the regional settings,
// else in the 24-hour form hh:mm or hh:mm:ss with ':', whatever the regional time
// separator and clock, so that a changed regional format does not stop the job.
bool TryStrToJobTime(const std::string& text, TDateTime& value);

// What a job's time that TryStrToJobTime cannot read is to be written as instead.
inline constexpr char kJobTimeAdvice[] =
    "write the time on the 24-hour clock as hh:mm or hh:mm:ss, such as 18:30";
