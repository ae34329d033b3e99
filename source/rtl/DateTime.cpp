// Day-count arithmetic, the clock, and date-time texts under the process-wide settings.
#include "rtl/DateTime.h"

#include <cmath>
#include <cstdio>

#include "platform/Clock.h"
#include "platform/Locale.h"
#include "rtl/Exception.h"
#include "rtl/Text.h"
#include "rtl/TimeFormat.h"

// Converts between calendar fields, texts and a TDateTime, whose whole part counts days from
// 1899-12-30 and whose fraction is the time of day. The settings below steer both FormatInto and
// the Scanner, so a text is read back under the settings it was written with only if they have not
// changed in between; LoadRegionalSettings replaces these defaults. Now is the one source of the
// current moment, and SetClock can replace it for Date, Time and the year filled into short dates.
char DateSeparator = '/';
std::string ShortDateFormat = "m/d/yyyy";
char TimeSeparator = ':';
std::string LongTimeFormat = "hh:nn:ss";
std::string TimeAMString = "AM";
std::string TimePMString = "PM";
char DecimalSeparator = '.';

void LoadRegionalSettings() {
  platform::RegionalSettings s = platform::ReadRegionalSettings();
  DateSeparator = s.dateSeparator;
  ShortDateFormat = s.shortDateFormat;
  // Only the locale's choices are taken from its time format, so that the moments written
  // under it read back.
  const TimeFormatChoices time =
      s.timePicture ? ChoicesOfTimePicture(s.timeFormat, s.timeSeparator)
                    : ChoicesOfStrftimeFormat(s.timeFormat, s.twelveHourTimeFormat);
  TimeSeparator = time.separator;
  LongTimeFormat = LongTimeFormatOf(time);
  TimeAMString = s.amString;
  TimePMString = s.pmString;
  DecimalSeparator = s.decimalSeparator;
}

namespace {

constexpr long long kMSecsPerDay = 86400000;
constexpr long long kUnixDayOffset = 25569;  // 1970-01-01 as a day count

// Counts years from March, so that a leap day comes last in its year, and groups them in eras of
// 400 years, or 146097 days. For 1970-01-01 the year is 1969, the era 4, yoe 369, doy 306 and doe
// 135080; 584388 + 135080 - 719468 leaves 0, and the offset makes it 25569.
long long DaysFromCivil(long long y, int m, int d) {
  y -= m <= 2;
  // Division truncates towards zero; taking 399 off a negative year first makes it round down, so
  // yoe stays within 0 to 399.
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const long long yoe = y - era * 400;
  // Months from March on run in groups of five with 153 days: March starts at day 0, April at (153
  // + 2) / 5 = 31.
  const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468 + kUnixDayOffset;
}

void CivilFromDays(long long days, int& year, int& month, int& day) {
  long long z = days - kUnixDayOffset + 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long doe = z - era * 146097;
  // Leap days are taken out before dividing by 365. On the era's last day, 146096, this gives
  // 146096 - 100 + 4 - 1 = 145999 and year 399; without the last term it would be year 400.
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February close the March-based year, so they belong to the next calendar year.
  year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

// A value split into whole days and milliseconds of the day, rounded to the millisecond
// as a whole, so that a day count plus a time of day decodes to that time exactly.
struct Stamp {
  long long days;
  long long msecs;
};

// The sign applies to the day alone, and the time runs forward from midnight even before day 0:
// -1.25 is day -1 at 06:00. A value a hair under 1 rounds to 86400000 ms and becomes day 1 at
// 00:00.
Stamp ToStamp(TDateTime value) {
  const long long total = std::llround(std::fabs(value) * kMSecsPerDay);
  Stamp s{total / kMSecsPerDay, total % kMSecsPerDay};
  if (value < 0) s.days = -s.days;
  return s;
}

bool IsLeapYear(int year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int DaysInMonth(int year, int month) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

bool TryEncodeDate(int year, int month, int day, TDateTime& value) {
  // The month is checked before DaysInMonth uses it as an array index, so the order of these tests
  // matters. On failure value is left as it was.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > DaysInMonth(year, month))
    return false;
  value = static_cast<TDateTime>(DaysFromCivil(year, month, day));
  return true;
}

bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& value) {
  if (hour < 0 || hour >= 24 || min < 0 || min >= 60 || sec < 0 || sec >= 60 || msec < 0 ||
      msec >= 1000)
    return false;
  // 18:00 is 64800000 ms, which gives 0.75.
  value = (hour * 3600000.0 + min * 60000.0 + sec * 1000.0 + msec) / kMSecsPerDay;
  return true;
}

std::function<TDateTime()>& ClockOverride() {
  static std::function<TDateTime()> clock;
  return clock;
}

}  // namespace

TDateTime EncodeDate(int year, int month, int day) {
  TDateTime value;
  if (!TryEncodeDate(year, month, day, value))
    throw EConvertError("Invalid argument to date encode");
  return value;
}

TDateTime EncodeTime(int hour, int min, int sec, int msec) {
  TDateTime value;
  if (!TryEncodeTime(hour, min, sec, msec, value))
    throw EConvertError("Invalid argument to time encode");
  return value;
}

// Before day 0 the time is subtracted, to match ToStamp: day -2 at 06:00 is -2.25, where a plain
// sum would give -1.75 and decode as day -1.
TDateTime ComposeDateTime(TDateTime date, TDateTime time) {
  return date >= 0 ? date + time : date - time;
}

void DecodeDate(TDateTime value, int& year, int& month, int& day) {
  CivilFromDays(ToStamp(value).days, year, month, day);
}

void DecodeTime(TDateTime value, int& hour, int& min, int& sec, int& msec) {
  const long long ms = ToStamp(value).msecs;
  hour = static_cast<int>(ms / 3600000);
  min = static_cast<int>(ms / 60000 % 60);
  sec = static_cast<int>(ms / 1000 % 60);
  msec = static_cast<int>(ms % 1000);
}

int DayOfWeek(TDateTime value) {
  // Day 0, 1899-12-30, was a Saturday.
  const long long days = ToStamp(value).days;
  // The result runs from 1 for Sunday to 7 for Saturday: day 0 gives (0 + 7 + 6) % 7 + 1 = 7.
  // Adding 7 keeps the remainder of a negative day from going below zero.
  return static_cast<int>(((days % 7) + 7 + 6) % 7) + 1;
}

TDateTime Now() {
  if (ClockOverride()) return ClockOverride()();
  const platform::LocalTime t = platform::LocalNow();
  TDateTime date = 0, time = 0;
  TryEncodeDate(t.year, t.month, t.day, date);
  TryEncodeTime(t.hour, t.minute, t.second, t.millisecond, time);
  return date + time;
}

TDateTime Date() {
  return std::floor(Now());
}

TDateTime Time() {
  // One reading serves both terms; two could fall on either side of midnight.
  const TDateTime now = Now();
  return now - std::floor(now);
}

void SetClock(std::function<TDateTime()> clock) {
  ClockOverride() = std::move(clock);
}

namespace {

void AppendNumber(std::string& out, long long n, int width) {
  char buffer[32];
  int len = std::snprintf(buffer, sizeof buffer, "%0*lld", width, n);
  out.append(buffer, static_cast<size_t>(len));
}

bool StartsWithNoCase(const std::string& text, size_t pos, std::string_view prefix) {
  // pos must not lie past the end, since the subtraction is unsigned. An empty prefix does not
  // match, so a locale without AM and PM texts finds no designator through them.
  return !prefix.empty() && text.size() - pos >= prefix.size() &&
         SameText(std::string_view(text).substr(pos, prefix.size()), prefix);
}

// Searches the whole format beforehand, because the hour usually stands before the designator that
// decides how it is written. Quoted passages are skipped, and an unclosed quote ends the search.
bool HasAmPmToken(const std::string& format) {
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '"' || format[i] == '\'') {
      size_t end = format.find(format[i], i + 1);
      if (end == std::string::npos) break;
      i = end;
    } else if (StartsWithNoCase(format, i, "ampm") || StartsWithNoCase(format, i, "am/pm") ||
               StartsWithNoCase(format, i, "a/p")) {
      return true;
    }
  }
  return false;
}

void FormatInto(std::string& out, const std::string& format, TDateTime value, int depth) {
  int year, month, day, hour, min, sec, msec;
  DecodeDate(value, year, month, day);
  DecodeTime(value, hour, min, sec, msec);
  const bool twelveHour = HasAmPmToken(format);
  char lastToken = 0;
  for (size_t i = 0; i < format.size();) {
    const char c = format[i];
    const char token = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    if (c == '"' || c == '\'') {
      size_t end = format.find(c, i + 1);
      if (end == std::string::npos) end = format.size();
      out.append(format, i + 1, end - i - 1);
      i = end + 1;
      continue;
    }
    if (token == 'a') {
      if (StartsWithNoCase(format, i, "ampm")) {
        out += hour < 12 ? TimeAMString : TimePMString;
        i += 4;
      } else if (StartsWithNoCase(format, i, "am/pm")) {
        // The letters are copied from the format itself, which keeps their case: "AM/PM" has AM at
        // 0 and PM at 3.
        out.append(format, hour < 12 ? i : i + 3, 2);
        i += 5;
      } else if (StartsWithNoCase(format, i, "a/p")) {
        out += format[hour < 12 ? i : i + 2];
        i += 3;
      } else {
        out += c;
        ++i;
      }
      continue;
    }
    size_t run = 1;
    // Counts repeats of one letter in either case; a separator or digit is handled singly.
    while (i + run < format.size() && (format[i + run] | 0x20) == token && token >= 'a' &&
           token <= 'z')
      ++run;
    switch (token) {
      case 'y':
        // The year 2024 is written 24 for "yy" and 2024 for "yyy" or longer.
        if (run <= 2)
          AppendNumber(out, year % 100, 2);
        else
          AppendNumber(out, year, 4);
        break;
      case 'm':
        // An 'm' means minutes when the last letter token was 'h'. Separators and quoted text do
        // not reset lastToken, so "hh:mm" gives minutes, while in "hh:nn mm" the 'n' comes between
        // and "mm" is the month.
        if (lastToken == 'h')
          AppendNumber(out, min, run == 1 ? 1 : 2);
        else
          AppendNumber(out, month, run == 1 ? 1 : 2);
        break;
      case 'n':
        AppendNumber(out, min, run == 1 ? 1 : 2);
        break;
      case 'd':
        AppendNumber(out, day, run == 1 ? 1 : 2);
        break;
      case 'h': {
        int h = hour;
        // On the twelve-hour clock 0 becomes 12 and 13 becomes 1.
        if (twelveHour) h = hour % 12 == 0 ? 12 : hour % 12;
        AppendNumber(out, h, run == 1 ? 1 : 2);
        break;
      }
      case 's':
        AppendNumber(out, sec, run == 1 ? 1 : 2);
        break;
      case 'z':
        AppendNumber(out, msec, run >= 3 ? 3 : 1);
        break;
      case 'c':
        // The settings' own formats run at depth 1, where a 'c' writes nothing; otherwise a 'c'
        // inside ShortDateFormat would recurse without end.
        if (depth == 0) {
          FormatInto(out, ShortDateFormat, value, 1);
          // Midnight gives the date alone, which TryStrToDateTime reads back as time 0.
          // Milliseconds by themselves do not bring out the time.
          if (hour != 0 || min != 0 || sec != 0) {
            out += ' ';
            FormatInto(out, LongTimeFormat, value, 1);
          }
        }
        break;
      case '/':
        out += DateSeparator;
        break;
      case ':':
        out += TimeSeparator;
        break;
      default:
        out.append(format, i, run);
        break;
    }
    if (token >= 'a' && token <= 'z') lastToken = token;
    i += run;
  }
}

// Reading of date-time texts: blanks may stand before every number and separator.
struct Scanner {
  // Held by reference, so the text must outlive the scanner.
  const std::string& s;
  size_t pos = 0;

  void Blanks() {
    while (pos < s.size() && s[pos] == ' ') ++pos;
  }
  bool Char(char c) {
    Blanks();
    if (pos < s.size() && s[pos] == c) {
      ++pos;
      return true;
    }
    return false;
  }
  // At most four digits.
  bool Number(int& n, int& digits) {
    Blanks();
    n = 0;
    digits = 0;
    // The limit is on the value: 20245 stops after 2024 and leaves the 5 unread, while leading
    // zeros do not count towards it.
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9' && n < 1000) {
      n = n * 10 + (s[pos] - '0');
      ++pos;
      ++digits;
    }
    return digits > 0;
  }
  // 0 for no designator, 1 for AM, 2 for PM.
  int AmPm() {
    Blanks();
    // The locale's texts are tried first, then plain AM and PM.
    if (StartsWithNoCase(s, pos, TimeAMString)) return pos += TimeAMString.size(), 1;
    if (StartsWithNoCase(s, pos, TimePMString)) return pos += TimePMString.size(), 2;
    if (StartsWithNoCase(s, pos, "AM")) return pos += 2, 1;
    if (StartsWithNoCase(s, pos, "PM")) return pos += 2, 2;
    return 0;
  }
  bool AtEnd() {
    Blanks();
    return pos >= s.size();
  }
};

// The order of year, month and day in ShortDateFormat: 'y', 'm' or 'd' first.
char FirstDateToken() {
  for (char c : ShortDateFormat) {
    const char t = static_cast<char>(c | 0x20);
    if (t == 'y' || t == 'm' || t == 'd') return t;
  }
  return 'm';
}

bool ScanDate(Scanner& sc, TDateTime& date) {
  int n1, n2, n3 = 0, l1, l2, l3 = 0;
  if (!(sc.Number(n1, l1) && sc.Char(DateSeparator) && sc.Number(n2, l2))) return false;
  const bool three = sc.Char(DateSeparator);
  if (three && !sc.Number(n3, l3)) return false;

  int year, month, day;
  int yearDigits = 4;
  const char order = FirstDateToken();
  auto currentYear = [] {
    int y, m, d;
    DecodeDate(Now(), y, m, d);
    return y;
  };
  // With two numbers the year is the current one, and only a day-first format puts the day in
  // front.
  if (!three) {
    year = currentYear();
    if (order == 'd')
      day = n1, month = n2;
    else
      month = n1, day = n2;
  } else if (order == 'y') {
    year = n1, month = n2, day = n3, yearDigits = l1;
  } else if (order == 'd') {
    day = n1, month = n2, year = n3, yearDigits = l3;
  } else {
    month = n1, day = n2, year = n3, yearDigits = l3;
  }
  // The digits typed decide, not the value: in 2024, "31" becomes 2031, but "0031" stays year 31.
  if (three && yearDigits <= 2) year += currentYear() / 100 * 100;
  return TryEncodeDate(year, month, day, date);
}

bool ScanTime(Scanner& sc, TDateTime& time) {
  // The designator may stand before the time or after it; the second place is tried only if the
  // first is empty.
  int ampm = sc.AmPm();
  int hour, min, sec = 0, msec = 0, digits;
  if (!sc.Number(hour, digits)) return false;
  if (!sc.Char(TimeSeparator) || !sc.Number(min, digits)) return false;
  if (sc.Char(TimeSeparator)) {
    if (!sc.Number(sec, digits)) return false;
    if (sc.Char(DecimalSeparator) && !sc.Number(msec, digits)) return false;
  }
  if (ampm == 0) ampm = sc.AmPm();
  if (ampm != 0) {
    if (hour < 1 || hour > 12) return false;
    // 12 AM becomes hour 0, and 12 PM becomes 0 + 12 = 12.
    if (hour == 12) hour = 0;
    if (ampm == 2) hour += 12;
  }
  return TryEncodeTime(hour, min, sec, msec, time);
}

}  // namespace

std::string FormatDateTime(const std::string& format, TDateTime value) {
  std::string out;
  FormatInto(out, format, value, 0);
  return out;
}

std::string DateTimeToStr(TDateTime value) {
  return FormatDateTime("c", value);
}

bool TryStrToDateTime(const std::string& text, TDateTime& value) {
  Scanner sc{text};
  TDateTime date = 0, time = 0;
  if (ScanDate(sc, date)) {
    // A date must be followed by the end or by a valid time that reaches the end; leftover text
    // refuses this reading.
    if (sc.AtEnd() || (ScanTime(sc, time) && sc.AtEnd())) {
      value = ComposeDateTime(date, time);
      return true;
    }
  }
  // A fresh scanner is needed because the attempt at a date has moved the first one on.
  Scanner timeOnly{text};
  if (ScanTime(timeOnly, time) && timeOnly.AtEnd()) {
    value = time;
    return true;
  }
  return false;
}

bool TryStrToJobTime(const std::string& text, TDateTime& value) {
  // The settings' reading comes first. What follows accepts ':' whatever TimeSeparator is, so
  // "9:05" still reads where the locale writes times with a dot.
  if (TryStrToDateTime(text, value)) return true;
  // One or two digits of hours, two of minutes and, after another ':', two of seconds.
  auto digits = [&text](size_t at, size_t count, int& number) {
    if (at + count > text.size()) return false;
    number = 0;
    for (size_t i = at; i < at + count; ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
      number = number * 10 + (text[i] - '0');
    }
    return true;
  };
  const size_t hourDigits = text.find(':');
  // Without a colon find gives npos, which is refused here too.
  if (hourDigits != 1 && hourDigits != 2) return false;
  int hour, min, sec = 0;
  if (!digits(0, hourDigits, hour) || !digits(hourDigits + 1, 2, min)) return false;
  const size_t rest = hourDigits + 3;
  // For "9:05:30" rest is 4, the second colon, and 4 + 3 matches the length of 7; "9:05" ends at
  // rest and keeps second 0.
  if (rest != text.size() &&
      (rest + 3 != text.size() || text[rest] != ':' || !digits(rest + 1, 2, sec)))
    return false;
  return TryEncodeTime(hour, min, sec, 0, value);
}

TDateTime StrToDateTime(const std::string& text) {
  TDateTime value;
  if (!TryStrToDateTime(text, value))
    throw EConvertError("'" + text + "' is not a valid date and time");
  return value;
}
