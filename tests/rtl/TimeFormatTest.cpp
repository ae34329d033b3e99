// The time format of written moments, taken from real locale time formats of both
// systems: each row writes a moment and reads it back.
#include <gtest/gtest.h>

#include "rtl/DateTime.h"
#include "rtl/TimeFormat.h"
#include "support/TestUtil.h"

namespace {

// Turns the time formats of real locales into the settings that DateTimeToStr writes by, and
// checks the written text as well as its reading. A row's format is first reduced to a
// TimeFormatChoices, which yields the separator and the long time format; both go into global
// settings before a moment is written.
TEST(TimeFormatTest, LocaleFormatsWriteMomentsThatReadBack) {
  struct Case {
    bool picture;  // a Windows time picture, else a strftime format
    const char* format;
    const char* extra;  // the picture's time separator, or what %r stands for
    const char* am;
    const char* pm;
    const char* afternoon;  // 15:56:07 as written
    const char* morning;    // 09:05:07 as written
  };
  // What is written is simpler than the locale's own format: words such as "kl. " are dropped,
  // unusable separators become ':', and seconds appear even where the format has none. The
  // designator's place and the hour's leading zero are kept.
  const Case cases[] = {
      {false, "%H:%M:%S", "", "AM", "PM", "15:56:07", "09:05:07"},
      {false, "%l:%M:%S %p", "", "AM", "PM", "3:56:07 PM", "9:05:07 AM"},
      {false, "%r", "%I:%M:%S %p", "AM", "PM", "03:56:07 PM", "09:05:07 AM"},  // en_US
      {false, "%p %I時%M分%S秒", "", "午前", "午後", "午後 03:56:07", "午前 09:05:07"},
      {false, "%H時%M分%S秒", "", "", "", "15:56:07", "09:05:07"},    // ja_JP
      {false, "%H시 %M분 %S초", "", "", "", "15:56:07", "09:05:07"},  // ko_KR
      {false, "%r", "%p %I시 %M분 %S초", "오전", "오후", "오후 03:56:07", "오전 09:05:07"},
      {false, "kl. %H.%M.%S", "", "", "", "15.56.07", "09.05.07"},
      {false, "kl. %H.%M %z", "", "", "", "15.56.07", "09.05.07"},  // nb_NO: no seconds
      {false, "%R", "", "", "", "15:56:07", "09:05:07"},            // ff_SN: no seconds
      {false, "%T", "", "", "", "15:56:07", "09:05:07"},
      {false, "%k:%M:%S", "", "", "", "15:56:07", "9:05:07"},
      {false, "%-I.%M.%S %P", "", "am", "pm", "3.56.07 pm", "9.05.07 am"},
      {true, "HH:mm:ss", ":", "AM", "PM", "15:56:07", "09:05:07"},
      {true, "tt h:mm:ss", ":", "오전", "오후", "오후 3:56:07", "오전 9:05:07"},
      {true, "H.mm.ss", ".", "", "", "15.56.07", "9.05.07"},
      {true, "h:mm:ss tt", ":", "AM", "PM", "3:56:07 PM", "9:05:07 AM"},
      {true, "HH' h 'mm", " h ", "", "", "15:56:07", "09:05:07"},  // fr-CA: no usable separator
      {true, "HH' h 'mm", ".", "", "", "15.56.07", "09.05.07"},
      {true, "tt hh:mm:ss", ":", "午前", "午後", "午後 03:56:07", "午前 09:05:07"},
      {true, "'kl 'HH:mm:ss", ":", "", "", "15:56:07", "09:05:07"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.picture ? "picture " : "strftime ") + c.format);
    ScopedSettings settings;
    // A strftime row with an empty extra passes a common 12-hour format for %r.
    const TimeFormatChoices choices =
        c.picture ? ChoicesOfTimePicture(c.format, c.extra)
                  : ChoicesOfStrftimeFormat(c.format, *c.extra ? c.extra : "%I:%M:%S %p");
    TimeSeparator = choices.separator;
    LongTimeFormat = LongTimeFormatOf(choices);
    // The comma puts both assignments under the one condition; rows without designators keep those
    // already set.
    if (*c.am) TimeAMString = c.am, TimePMString = c.pm;
    const TDateTime day = EncodeDate(2026, 12, 16);
    const TDateTime afternoon = day + EncodeTime(15, 56, 7, 0);
    const TDateTime morning = day + EncodeTime(9, 5, 7, 0);
    EXPECT_EQ(DateTimeToStr(afternoon), "2026-12-16 " + std::string(c.afternoon));
    EXPECT_EQ(DateTimeToStr(morning), "2026-12-16 " + std::string(c.morning));
    // The hours 0 and 12 are both written as 12 on a 12-hour clock, so only the designator tells
    // these two moments apart.
    for (TDateTime moment : {afternoon, morning, day + EncodeTime(0, 0, 1, 0),
                             day + EncodeTime(12, 0, 59, 0), day + EncodeTime(23, 59, 59, 0)}) {
      SCOPED_TRACE(DateTimeToStr(moment));
      TDateTime read = 0;
      ASSERT_TRUE(TryStrToDateTime(DateTimeToStr(moment), read));
      // Compared exactly, as a moment one rounding step away would no longer equal the stored one.
      EXPECT_EQ(read, moment);
    }
  }
}

}  // namespace
