// The status command's reckoning: the next windows of a job under the scheduler's due
// rules, and day masks in words.
#include <gtest/gtest.h>

#include "status/Status.h"
#include "support/SchedTestUtil.h"
#include "rtl/Text.h"

namespace {

// These tests feed day masks, times and stored last runs to NextWindows and compare its answer as
// text. At turns a written moment into Millis on the way in, and WindowText turns a window back
// into words on the way out, so a failure prints readable dates. The answer holds either windows
// or a reason in its never field, and both sides are checked. Later tests add clock changes and
// hold LastRunNote and ClockChangeWarnings to the same rules, and the last one puts bare masks
// into words without a job.
Millis At(const std::string& text) {
  return ToMillis(StrToDateTime(text));
}

// The cast comes before the division so that the time of day survives as the fraction of a
// TDateTime; dividing whole numbers would leave only the day. Seconds are not shown, and " open"
// is added when the window is already open at the moment asked about.
std::string WindowText(const Window& window) {
  return FormatDateTime("yyyy-mm-dd hh:nn", static_cast<TDateTime>(window.opens) / kDayMillis) +
         (window.openNow ? " open" : "");
}

TEST(StatusWindowsTest, NextWindowsFollowTheDueRules) {
  ScopedSettings settings;
  const std::string days1and15 = "1000000000000010000000000000000";
  // The digit at position n stands for day n, so 28 zeros put the 1 on day 29. Masks of up to
  // seven digits go by weekday from Monday; from eight digits on they go by day of the month,
  // which is why these long ones do.
  const std::string day29 = std::string(28, '0') + "1";
  const std::string day30 = std::string(29, '0') + "1";
  const std::string day31 = std::string(30, '0') + "1";
  struct Case {
    const char* what;
    std::string days;
    const char* time;
    const char* now;  // 2003-01-27 is a Monday
    // The moment of the last run as the store holds it; nullptr leaves the store without a line
    // for the job.
    const char* stored;
    // How many windows to ask for. Every further one is sought as if the job had started in the
    // one before, so a day is not given twice: from 14:32 on the 27th, three windows fall on the
    // 27th, 28th and 29th.
    int count;
    std::vector<std::string> windows;
  };
  // The cases at 14:30, 14:32 and 14:35 pin both ends of the window: at 14:30 sharp it is still
  // ahead, at 14:32 it is open, and at 14:35 it is over and the answer moves to the next day. A
  // stored run blocks its own calendar day whatever its hour, so a run at 15:00 today also rules
  // out 14:30 today.
  const Case cases[] = {
      {"later today", "1111111", "14:30", "2003-01-27 08:00:00", nullptr, 1, {"2003-01-27 14:30"}},
      {"weekdays, from Friday after the window",
       "1111100",
       "14:30",
       "2003-01-31 15:00:00",
       nullptr,
       1,
       {"2003-02-03 14:30"}},
      {"weekend",
       "0000011",
       "10:00",
       "2003-01-27 08:00:00",
       nullptr,
       2,
       {"2003-02-01 10:00", "2003-02-02 10:00"}},
      {"a five-day mask passes over Saturday and Sunday",
       "11111",
       "14:30",
       "2003-01-31 15:00:00",
       nullptr,
       1,
       {"2003-02-03 14:30"}},
      {"the window is open now",
       "1111111",
       "14:30",
       "2003-01-27 14:32:00",
       nullptr,
       1,
       {"2003-01-27 14:30 open"}},
      {"at the scheduled time the window is not open yet",
       "1111111",
       "14:30",
       "2003-01-27 14:30:00",
       nullptr,
       1,
       {"2003-01-27 14:30"}},
      {"the window has just closed",
       "1111111",
       "14:30",
       "2003-01-27 14:35:00",
       nullptr,
       1,
       {"2003-01-28 14:30"}},
      {"it ran today",
       "1111111",
       "14:30",
       "2003-01-27 14:32:00",
       "2003-01-27 14:30:00",
       1,
       {"2003-01-28 14:30"}},
      {"it ran later today, before its time was moved earlier",
       "1111111",
       "14:30",
       "2003-01-27 08:00:00",
       "2003-01-27 15:00:00",
       1,
       {"2003-01-28 14:30"}},
      {"it ran yesterday",
       "1111111",
       "14:30",
       "2003-01-27 08:00:00",
       "2003-01-26 14:30:00",
       1,
       {"2003-01-27 14:30"}},
      {"a run stored on a later day counts as none",
       "1111111",
       "14:30",
       "2003-01-27 08:00:00",
       "2003-02-10 14:30:00",
       1,
       {"2003-01-27 14:30"}},
      {"each window after the start in the one before",
       "1111111",
       "14:30",
       "2003-01-27 14:32:00",
       nullptr,
       3,
       {"2003-01-27 14:30 open", "2003-01-28 14:30", "2003-01-29 14:30"}},
      {"days 1 and 15, from the 15th after the window",
       days1and15,
       "03:00",
       "2003-01-15 15:00:00",
       nullptr,
       2,
       {"2003-02-01 03:00", "2003-02-15 03:00"}},
      {"day 31 passes over the months without one",
       day31,
       "03:00",
       "2003-04-01 00:00:00",
       nullptr,
       2,
       {"2003-05-31 03:00", "2003-07-31 03:00"}},
      {"day 30 passes over February",
       day30,
       "03:00",
       "2003-02-01 00:00:00",
       nullptr,
       1,
       {"2003-03-30 03:00"}},
      {"day 29 in a common year",
       day29,
       "03:00",
       "2003-02-01 00:00:00",
       nullptr,
       1,
       {"2003-03-29 03:00"}},
      {"day 29 in a leap year",
       day29,
       "03:00",
       "2004-02-01 00:00:00",
       nullptr,
       1,
       {"2004-02-29 03:00"}},
      {"a ten-day month mask waits for the next month",
       "1111111111",
       "14:30",
       "2003-01-10 15:00:00",
       nullptr,
       1,
       {"2003-02-01 14:30"}},
      {"the last day of a year to the first of the next",
       "1000000000000000000000000000001",
       "23:00",
       "2003-12-31 23:10:00",
       nullptr,
       1,
       {"2004-01-01 23:00"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LastRunStore store;
    // A line of the store is the job's command, an equals sign and the moment. The cases with a
    // run today come out only if the job made by ReadJob is looked up under this same command, so
    // the two must stay alike.
    if (c.stored) store.SetText(std::string("backup --all=") + c.stored);
    const WindowSearch search = NextWindows(ReadJob(c.days, c.time), store, At(c.now), c.count, {});
    std::vector<std::string> windows;
    for (const Window& window : search.windows) windows.push_back(WindowText(window));
    // Comparing whole vectors checks the number and the order of the windows as well as their
    // texts.
    EXPECT_EQ(windows, c.windows);
    EXPECT_EQ(search.never, "");
  }
}

// A job that can have no window must say why. The mask and the time each have their own reasons,
// and a time that does not parse is told apart from one that parses but carries a date.
TEST(StatusWindowsTest, NeverWithTheReason) {
  ScopedSettings settings;
  struct Case {
    const char* days;
    const char* time;
    const char* stored;
    const char* never;
  };
  const Case cases[] = {
      {"0000000", "14:30", nullptr, "its day mask selects no day"},
      {"00000", "14:30", nullptr, "its day mask selects no day"},
      {"", "14:30", nullptr, "its day mask is empty"},
      {"1111111", "14.30", nullptr, "its time '14.30' cannot be read"},
      {"1111111", "2003-01-27 14:30", nullptr,
       "its time '2003-01-27 14:30' holds a date, which no time of day reaches"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.days) + " " + c.time);
    LastRunStore store;
    if (c.stored) store.SetText(std::string("backup --all=") + c.stored);
    const WindowSearch search =
        NextWindows(ReadJob(c.days, c.time), store, At("2003-01-27 08:00:00"), 1, {});
    // An empty list alone would not tell the user anything, so the list and the reason are checked
    // together; the test before this one checks the reverse, windows without a reason.
    EXPECT_TRUE(search.windows.empty());
    EXPECT_EQ(search.never, c.never);
  }
}

TEST(StatusWindowsTest, StoredRunsThatDoNotCountAsTheyReadAreNamed) {
  ScopedSettings settings;
  // Now is Monday 2003-01-27 at 08:00; the job runs every day at 14:30.
  struct Case {
    // The stored text goes in raw, so it may be a moment that does not parse. What counts then is
    // its date: the 26th is no run today, the 27th is a run today, and the 29th is ignored as
    // lying ahead.
    const char* stored;
    const char* note;
    // The window that follows from the note. It is 14:30 today when the stored run does not count,
    // and 14:30 on the 28th when it counts as a run today.
    const char* window;
  };
  const Case cases[] = {
      {"2003-01-27 07:00:00", "", "2003-01-27 14:30"},
      {"2003-01-28 14:30:00", "stored by a clock that ran ahead; it does not count",
       "2003-01-27 14:30"},
      {"2003-01-27 15:00:00",
       "later than now: stored by a clock that ran ahead, or before the job's time was moved "
       "earlier; it counts as a run today",
       "2003-01-28 14:30"},
      {"2003-01-26 14時30分00秒",
       "cannot be read; its date, an earlier day, counts as no run today, and the next start "
       "writes the line anew",
       "2003-01-27 14:30"},
      {"2003-01-27 14時30分00秒",
       "cannot be read; its date, today, counts as a run today, and the next start writes the "
       "line anew",
       "2003-01-28 14:30"},
      {"2003-01-29 14時30分00秒",
       "cannot be read; its date, a later day, was stored by a clock that ran ahead and does "
       "not count, and the next start writes the line anew",
       "2003-01-27 14:30"},
      {"yesterday", "cannot be read and holds no date: it counts as no run, and the next start "
       "writes the line anew",
       "2003-01-27 14:30"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    LastRunStore store;
    store.SetText(std::string("backup --all=") + c.stored);
    const LastRunStore::Run* run = store.Find("backup --all");
    // The pointer is dereferenced on the next step, so a missing run has to end the test here
    // rather than merely be recorded.
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(LastRunNote(*run, At("2003-01-27 08:00:00")), c.note);
    // The same store goes to LastRunNote and to NextWindows, so a note that says one thing while
    // the reckoning does another fails the case.
    const WindowSearch search =
        NextWindows(ReadJob("1111111", "14:30"), store, At("2003-01-27 08:00:00"), 1, {});
    // An assertion and not an expectation, because the next line reads the first element.
    ASSERT_EQ(search.windows.size(), 1u);
    EXPECT_EQ(WindowText(search.windows[0]), c.window);
  }
}

TEST(StatusWindowsTest, AWindowTheClockSkipsIsPassedOver) {
  ScopedSettings settings;
  // On 2003-03-30 the clock goes from 02:00 to 03:00.
  const std::vector<ClockChange> forward = {{At("2003-03-30 02:00:00"), At("2003-03-30 03:00:00")}};
  // The first moment is what the clock shows when it changes, the second what it shows right
  // after. A second moment earlier than the first therefore means a clock that goes back.
  const std::vector<ClockChange> back = {{At("2003-10-26 03:00:00"), At("2003-10-26 02:00:00")}};
  struct Case {
    const char* time;
    const char* now;
    // A reference to one of the vectors above, which must be declared before the table and outlive
    // it.
    const std::vector<ClockChange>& changes;
    const char* window;
  };
  // The five-minute window decides the cases near 03:00. That of 02:55 is over by 03:00, when the
  // clock resumes, so the whole day is passed over; that of 02:58 lasts until 03:03, so its
  // remainder can still be met at 03:00.
  const Case cases[] = {
      {"02:30", "2003-03-30 00:00:00", forward, "2003-03-31 02:30"},
      {"02:55", "2003-03-30 00:00:00", forward, "2003-03-31 02:55"},
      {"02:58", "2003-03-30 00:00:00", forward, "2003-03-30 03:00"},  // open from 03:00
      {"01:59", "2003-03-30 00:00:00", forward, "2003-03-30 01:59"},
      {"02:30", "2003-10-26 00:00:00", back, "2003-10-26 02:30"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.time) + " from " + c.now);
    const WindowSearch search =
        NextWindows(ReadJob("1111111", c.time), LastRunStore(), At(c.now), 1, c.changes);
    ASSERT_EQ(search.windows.size(), 1u);
    EXPECT_EQ(WindowText(search.windows[0]), c.window);
  }
}

// On the days the clock changes, the next windows are the moments at which the scheduler,
// reading the local clock once a pass, first starts the job, and how long that really is.
TEST(StatusWindowsTest, WindowsAcrossClockChangesAreWhenTheSchedulerStarts) {
  ScopedSettings settings;
  // As in Central Europe: on 2003-03-30 the clock goes from 02:00 to 03:00, on 2003-10-26
  // from 03:00 back to 02:00. Changes that have already happened are not listed.
  const std::vector<ClockChange> forward = {{At("2003-03-30 02:00:00"), At("2003-03-30 03:00:00")}};
  const std::vector<ClockChange> back = {{At("2003-10-26 03:00:00"), At("2003-10-26 02:00:00")}};
  // The reading 02:50 occurs twice on 2003-10-26, and only the list of coming changes tells which
  // one is meant. With the change still ahead it is the first pass, and 02:30 tomorrow is 24 h 40
  // min away; with none ahead it is the second, and 23 h 40 min remain.
  const std::vector<ClockChange> none;
  struct Case {
    const char* what;
    const char* time;
    const char* now;
    const std::vector<ClockChange>& changes;
    const char* stored;
    std::vector<std::string> windows;
    // Time that really passes, not the difference of two clock readings. From 00:00 on 2003-03-30
    // to 02:30 the next day the clock shows 26 h 30 min, but the skipped hour leaves 25 h 30 min.
    std::vector<long long> secondsUntil;
  };
  // In the case of the missed first pass, 10 minutes lead to 03:00, the clock falls to 02:00, and
  // 30 more bring 02:30 round again: 40 minutes, or 2400 seconds.
  const Case cases[] = {
      {"a time in the skipped hour", "02:30", "2003-03-30 00:00:00", forward, nullptr,
       {"2003-03-31 02:30"}, {25 * 3600 + 1800}},
      {"a window that reaches out of the skipped hour starts when the clock has gone forward",
       "02:58", "2003-03-30 00:00:00", forward, nullptr, {"2003-03-30 03:00"}, {7200}},
      {"the same, a minute before the change", "02:58", "2003-03-30 01:59:00", forward, nullptr,
       {"2003-03-30 03:00"}, {60}},
      {"a window that reaches into the skipped hour", "01:58", "2003-03-30 00:00:00", forward,
       nullptr, {"2003-03-30 01:58"}, {7080}},
      {"the repeated hour before its first pass", "02:30", "2003-10-26 01:00:00", back, nullptr,
       {"2003-10-26 02:30", "2003-10-27 02:30"}, {5400, 26 * 3600 + 1800}},
      {"the repeated hour after its first pass, the job started in it", "02:30",
       "2003-10-26 02:50:00", back, "2003-10-26 02:30:00", {"2003-10-27 02:30"},
       {24 * 3600 + 2400}},
      {"a job that missed its first pass starts when the hour comes round again", "02:30",
       "2003-10-26 02:50:00", back, nullptr, {"2003-10-26 02:30", "2003-10-27 02:30"},
       {2400, 24 * 3600 + 2400}},
      {"in the second pass of the repeated hour", "02:30", "2003-10-26 02:50:00", none, nullptr,
       {"2003-10-27 02:30"}, {23 * 3600 + 2400}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LastRunStore store;
    if (c.stored) store.SetText(std::string("backup --all=") + c.stored);
    const WindowSearch search = NextWindows(ReadJob("1111111", c.time), store, At(c.now),
                                            static_cast<int>(c.windows.size()), c.changes);
    std::vector<std::string> windows;
    std::vector<long long> secondsUntil;
    // One loop fills both lists, so the same index means the same window in each. The wait is in
    // milliseconds and is cut to whole seconds.
    for (const Window& window : search.windows) {
      windows.push_back(WindowText(window));
      secondsUntil.push_back(window.wait / 1000);
    }
    EXPECT_EQ(windows, c.windows);
    EXPECT_EQ(secondsUntil, c.secondsUntil);
  }
}

TEST(StatusWindowsTest, ClockChangeWarningsNameTheDate) {
  ScopedSettings settings;
  // The warnings are expected in the order of this list, spring before autumn.
  const std::vector<ClockChange> changes = {
      {At("2003-03-30 02:00:00"), At("2003-03-30 03:00:00")},
      {At("2003-10-26 03:00:00"), At("2003-10-26 02:00:00")},
  };
  struct Case {
    const char* days;
    const char* time;
    std::vector<std::string> warnings;
  };
  // A warning depends on the scheduled time itself lying between 02:00 and 03:00 on a day the mask
  // selects. 01:59 and 03:00 stand just outside that hour on either side and give none.
  const Case cases[] = {
      {"1111111",
       "02:30",
       {"on 2003-03-30 the clock goes forward from 02:00 to 03:00: the window at 02:30 does "
        "not occur that day and the job does not start",
        "on 2003-10-26 the clock goes back from 03:00 to 02:00: 02:30 comes twice and the job "
        "starts only the first time"}},
      {"1111111",
       "02:58",
       {"on 2003-03-30 the clock goes forward from 02:00 to 03:00: the window at 02:58 opens "
        "late, at 03:00",
        "on 2003-10-26 the clock goes back from 03:00 to 02:00: 02:58 comes twice and the job "
        "starts only the first time"}},
      {"1111111", "03:00", {}},
      {"1111111", "01:59", {}},
      {"1111110", "02:30", {}},  // both changes fall on Sundays
      {"11111", "02:30", {}},    // a mask without Sunday
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.days) + " " + c.time);
    EXPECT_EQ(ClockChangeWarnings(ReadJob(c.days, c.time), changes), c.warnings);
  }
}

// DaysInWords joins three or more neighbouring days with a dash and lists two singly, as in days
// 1, 2, 30, 31. MissingDays names only the days past the end of the mask: "11111" lacks Sat and
// Sun, while seven zeros lack nothing, since each day has its digit.
TEST(StatusDaysTest, MasksInWords) {
  struct Case {
    std::string days;
    const char* words;
    const char* missing;
  };
  // The length picks the reading: seven digits are weekdays, while eight make "00000001" day 8 of
  // the month. A character other than 1, such as x, leaves its day out, and digits beyond the 31st
  // add nothing.
  const Case cases[] = {
      {"1111111", "every day", ""},
      {"1111100", "Mon\u2013Fri", ""},
      {"0000011", "Sat Sun", ""},
      {"1010100", "Mon Wed Fri", ""},
      {"1101110", "Mon Tue Thu\u2013Sat", ""},
      {"x111111", "Tue\u2013Sun", ""},
      {"0000000", "no day", ""},
      {"11111", "Mon\u2013Fri", "Sat Sun"},
      {"111111", "Mon\u2013Sat", "Sun"},
      {"", "no day", "every day"},
      {std::string(31, '1'), "every day", ""},
      {"1000000000000010000000000000000", "days 1, 15 of the month", ""},
      {"00000001", "day 8 of the month", "days 9\u201331 of the month"},
      {"1111111111", "days 1\u201310 of the month", "days 11\u201331 of the month"},
      {"1100000000000000000000000000011", "days 1, 2, 30, 31 of the month", ""},
      {std::string(40, '1'), "every day", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.days);
    EXPECT_EQ(DaysInWords(c.days), c.words);
    EXPECT_EQ(MissingDays(c.days), c.missing);
  }
}

}  // namespace
