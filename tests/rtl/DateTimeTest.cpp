// Date-time values: day arithmetic, texts under 24- and 12-hour settings, the clock.
#include <gtest/gtest.h>

#include <cmath>

#include "support/TestUtil.h"
#include "rtl/DateTime.h"
#include "rtl/Exception.h"

namespace {

// Checks the conversions between calendar dates, clock times and TDateTime values, in which the
// whole part counts days and the fraction is the part of a day gone by. The first tests encode and
// decode numbers; the later ones write texts, read them back and replace the clock. Reading and
// writing go by global settings such as TimeSeparator, so each of those tests holds a
// ScopedSettings while it changes or relies on them.
TEST(DateTimeTest, DayCountsAndCalendar) {
  EXPECT_EQ(EncodeDate(1899, 12, 30), 0.0);
  EXPECT_EQ(EncodeDate(1990, 1, 1), 32874.0);
  EXPECT_EQ(EncodeDate(2003, 1, 27), 37648.0);
  EXPECT_EQ(EncodeDate(2000, 3, 1) - EncodeDate(2000, 2, 28), 2.0);  // 2000 was a leap year
  EXPECT_EQ(EncodeDate(1900, 3, 1) - EncodeDate(1900, 2, 28), 1.0);  // 1900 was not
  EXPECT_THROW(EncodeDate(2003, 2, 29), EConvertError);
  EXPECT_THROW(EncodeDate(2003, 13, 1), EConvertError);

  struct Case {
    int y, m, d, dayOfWeek;
  };
  // Days of the week run from 1 for Sunday to 7 for Saturday; day 0 itself, 1899-12-30, was a
  // Saturday.
  const Case cases[] = {
      {2003, 1, 27, 2},  // Monday
      {2003, 2, 2, 1},   // Sunday
      {2004, 2, 29, 1},  // Sunday, leap day
      {1899, 12, 30, 7}, {2026, 12, 16, 4}, {2026, 12, 31, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.y) + "-" + std::to_string(c.m) + "-" + std::to_string(c.d));
    const TDateTime date = EncodeDate(c.y, c.m, c.d);
    EXPECT_EQ(DayOfWeek(date), c.dayOfWeek);
    // The time of day must not move the date: 0.75 is 18:00 on the same day, so rounding the value
    // instead of dropping its fraction would give the next weekday.
    EXPECT_EQ(DayOfWeek(date + 0.75), c.dayOfWeek);
    int y, m, d;
    DecodeDate(date + 0.5, y, m, d);
    // The parts are packed into one decimal number, 2003-01-27 as 20030127, so one comparison
    // covers all three and a failure prints a legible date.
    EXPECT_EQ(y * 10000 + m * 100 + d, c.y * 10000 + c.m * 100 + c.d);
  }
}

TEST(DateTimeTest, TimesDecodeToTheMillisecond) {
  EXPECT_DOUBLE_EQ(EncodeTime(0, 5, 0, 0), 5.0 / 1440);
  // A day count plus a time of day decodes to that time, not one millisecond less.
  const TDateTime value = EncodeDate(2026, 12, 16) + EncodeTime(14, 30, 0, 0);
  int h, n, s, ms;
  DecodeTime(value, h, n, s, ms);
  // Packed as hour, minute, second and three digits of milliseconds: 14:30 gives 143000000. With
  // over 46000 days in the whole part, the fraction keeps fewer bits, and plain truncation could
  // yield 14:29:59.999.
  EXPECT_EQ(h * 10000000 + n * 100000 + s * 1000 + ms, 143000000);
  DecodeTime(EncodeTime(23, 59, 59, 999), h, n, s, ms);
  EXPECT_EQ(h * 10000000 + n * 100000 + s * 1000 + ms, 235959999);
  EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
}

TEST(DateTimeTest, WritesTexts) {
  ScopedSettings settings;
  const TDateTime day = EncodeDate(2003, 1, 31);
  struct Case {
    double time;
    bool twelve;
    const char* text;
  };
  // The twelve-hour rows stand last because the loop switches the settings over and never back.
  const Case cases[] = {
      {EncodeTime(14, 30, 0, 0), false, "2003-01-31 14:30:00"},
      {EncodeTime(9, 5, 7, 0), false, "2003-01-31 09:05:07"},
      {0, false, "2003-01-31"},
      {EncodeTime(0, 0, 0, 500), false, "2003-01-31"},  // milliseconds alone do not count
      {EncodeTime(14, 30, 0, 0), true, "2003-01-31 2:30:00 PM"},
      {EncodeTime(0, 15, 0, 0), true, "2003-01-31 12:15:00 AM"},
      {EncodeTime(12, 0, 1, 0), true, "2003-01-31 12:00:01 PM"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    if (c.twelve) settings.TwelveHour();
    EXPECT_EQ(DateTimeToStr(day + c.time), c.text);
  }
  // A single letter writes no leading zero, so month 1 is "1" while hh gives "01".
  EXPECT_EQ(FormatDateTime("yy/m/d hh:nn:ss.zzz", day + EncodeTime(1, 2, 3, 4)),
            "03-1-31 01:02:03.004");
  // After an h, mm means minutes: the result has 02 and not January's 01. Text in either kind of
  // quote is copied without its quotes.
  EXPECT_EQ(FormatDateTime("h:mm 'at' \"x\"", day + EncodeTime(1, 2, 3, 4)), "1:02 at x");
}

TEST(DateTimeTest, ReadsTexts) {
  ScopedSettings settings;
  // Fixed so that the rows without a century or a year have one right answer, whatever the day of
  // the test run.
  ScopedClock clock(EncodeDate(2026, 12, 16) + 0.5);
  const TDateTime day = EncodeDate(2003, 1, 31);
  struct Case {
    const char* text;
    bool twelve;
    double value;
  };
  // A text without a date reads as a bare fraction of a day, with nothing added from the clock. A
  // designator settles the hour under either setting: "2:30 PM" is 14:30 and "12:10 am" is 00:10.
  const Case cases[] = {
      {"14:30", false, EncodeTime(14, 30, 0, 0)},
      {"14:30:05", false, EncodeTime(14, 30, 5, 0)},
      {" 14 : 30 ", false, EncodeTime(14, 30, 0, 0)},
      {"14:30:05.250", false, EncodeTime(14, 30, 5, 250)},
      {"0:00", false, 0},
      {"2:30 PM", false, EncodeTime(14, 30, 0, 0)},
      {"PM 2:30", false, EncodeTime(14, 30, 0, 0)},
      {"12:10 am", false, EncodeTime(0, 10, 0, 0)},
      {"12:10:00 PM", true, EncodeTime(12, 10, 0, 0)},
      {"2003-01-31", false, day},
      {"2003-01-31 14:30:00", false, day + EncodeTime(14, 30, 0, 0)},
      {"2003-01-31 2:30:00 PM", true, day + EncodeTime(14, 30, 0, 0)},
      {"03-01-31", false, day},                   // two-digit years fall in the current century
      {"01-31", false, EncodeDate(2026, 1, 31)},  // month and day of the current year
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    if (c.twelve) settings.TwelveHour();
    EXPECT_EQ(StrToDateTime(c.text), c.value);
  }
}

TEST(DateTimeTest, RejectsOtherTexts) {
  ScopedSettings settings;
  // An hour alone is not a time, and a designator limits the hour to 1 to 12, which rules out
  // "13:00 PM" and "0:30 AM".
  const char* texts[] = {"",
                         "14",
                         "14.30",
                         "14:60",
                         "24:00",
                         "25:00",
                         "13:00 PM",
                         "0:30 AM",
                         "14:30:00.",
                         "14:30 x",
                         "x14:30",
                         "2003-02-30",
                         "2003-01-31x",
                         "2003/01/31",
                         "14:30:00:00",
                         "14:",
                         "2003-01-31 25:00"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    try {
      StrToDateTime(text);
      ADD_FAILURE() << "read as a date and time";
    } catch (const EConvertError& e) {
      EXPECT_EQ(std::string(e.what()), "'" + std::string(text) + "' is not a valid date and time");
    }
  }
}

// A job's time reads under the regional settings, and in the 24-hour form with ':' under
// any of them: a regional separator changed to '.' must not stop jobs timed "18:30".
TEST(DateTimeTest, JobTimesReadInTheRegionalFormOrTheTwentyFourHourOne) {
  struct Case {
    const char* settings;  // "24" hh:nn:ss, "dot" hh.nn.ss, "12" h:nn:ss AMPM, "12dot"
    const char* text;
    bool readable;
    int hour, min, sec;
  };
  // The 24-hour form takes an hour of one or two digits, but minutes and seconds need exactly two:
  // "6:05" reads, "18:3" and "18:30:5" do not.
  const Case cases[] = {
      {"24", "18:30", true, 18, 30, 0},
      {"24", "18.30", false, 0, 0, 0},
      {"dot", "18.30", true, 18, 30, 0},
      {"dot", "18:30", true, 18, 30, 0},
      {"dot", "18:30:15", true, 18, 30, 15},
      {"dot", "6:05", true, 6, 5, 0},
      {"dot", "00:00", true, 0, 0, 0},
      {"dot", "23:59:59", true, 23, 59, 59},
      {"dot", "6.30 PM", true, 18, 30, 0},
      {"12", "18:30", true, 18, 30, 0},
      {"12", "6:30 PM", true, 18, 30, 0},
      {"12dot", "18:30", true, 18, 30, 0},
      {"12dot", "6.30 PM", true, 18, 30, 0},
      {"12dot", "6:30 PM", false, 0, 0, 0},  // a designator is the regional form's alone
      {"dot", "24:00", false, 0, 0, 0},
      {"dot", "18:60", false, 0, 0, 0},
      {"dot", "18:30:60", false, 0, 0, 0},
      {"dot", "18:3", false, 0, 0, 0},
      {"dot", "180:30", false, 0, 0, 0},
      {"dot", "18:30:", false, 0, 0, 0},
      {"dot", "18:30:5", false, 0, 0, 0},
      {"dot", "18:30:15.5", false, 0, 0, 0},
      {"dot", "18:30x", false, 0, 0, 0},
      {"dot", "x18:30", false, 0, 0, 0},
      {"dot", ":30", false, 0, 0, 0},
      {"dot", "", false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.settings) + " '" + c.text + "'");
    // Made anew for each row, so that a '.' separator or a 12-hour clock does not carry over to
    // the next one.
    ScopedSettings settings;
    const std::string kind = c.settings;
    // "12dot" passes both tests, the prefix and the search, and so gets a 12-hour clock with '.'
    // as its separator.
    if (kind.rfind("12", 0) == 0) settings.TwelveHour();
    if (kind.find("dot") != std::string::npos) TimeSeparator = '.';
    TDateTime value = -1;
    ASSERT_EQ(TryStrToJobTime(c.text, value), c.readable);
    if (c.readable) {
      EXPECT_EQ(value, EncodeTime(c.hour, c.min, c.sec, 0));
    }
  }
}

TEST(DateTimeTest, RoundTripsStoredMoments) {
  ScopedSettings settings;
  for (bool twelve : {false, true}) {
    if (twelve) settings.TwelveHour();
    // Seven does not divide 60, so the minutes shift from hour to hour: 0:56 is followed by 1:03.
    // Minute 0 is midnight, which is written as a date alone and must still read back.
    for (int minute = 0; minute < 24 * 60; minute += 7) {
      const TDateTime moment = EncodeDate(2026, 3, 29) + EncodeTime(minute / 60, minute % 60, 0, 0);
      SCOPED_TRACE(DateTimeToStr(moment));
      EXPECT_EQ(StrToDateTime(DateTimeToStr(moment)), moment);
    }
  }
}

TEST(DateTimeTest, ClockCanBeReplaced) {
  {
    ScopedClock clock(EncodeDate(2003, 1, 27) + EncodeTime(14, 30, 1, 0));
    EXPECT_EQ(Date(), EncodeDate(2003, 1, 27));
    // Taking the time out of a value with a large day count loses low bits; 1e-9 of a day is about
    // 0.09 milliseconds.
    EXPECT_NEAR(Time(), EncodeTime(14, 30, 1, 0), 1e-9);
  }
  // The replaced clock ended with the block above, so this reads the computer's own date.
  EXPECT_GT(Date(), EncodeDate(2020, 1, 1));
}

}  // namespace
