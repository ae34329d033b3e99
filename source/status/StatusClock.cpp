// Clock changes of the local time zone, the warnings they give a job, and the texts of
// moments and durations.
#include <algorithm>
#include <cstdio>
#include <limits>

#include "status/Status.h"
#include "platform/TimeZone.h"
#include "rtl/DateTime.h"

namespace {

// Converts between Unix seconds and local wall-clock milliseconds, finds the moments at which the
// local offset jumps, and puts moments and durations into words. Local moments count on the day
// scale of TDateTime, so Value only has to divide before the date routines can take them.
// ClockChanges finds the jumps by probing the platform's offsets; ClockChangeWarnings tests a job
// against such a list, while LocalClockBetween stores one with the offset at its start. OffsetAt
// and RealStretches then replay that list in time order without asking the platform again.
constexpr Millis kUnixDay0 = 25569LL * kDayMillis;  // 1970-01-01 00:00 as a local Millis

Millis LocalMillis(int64_t unixSeconds, int64_t offset) {
  return (unixSeconds + offset) * 1000 + kUnixDay0;
}

TDateTime Value(Millis moment) {
  // The cast comes before the division: dividing the integers would drop the time of day.
  return static_cast<TDateTime>(moment) / kDayMillis;
}

std::string DateText(Millis moment) {
  return FormatDateTime("yyyy-mm-dd", Value(moment));
}

}  // namespace

std::string ClockText(Millis moment) {
  const TDateTime value = Value(moment);
  int h, n, s, ms;
  DecodeTime(value, h, n, s, ms);
  return FormatDateTime(s ? "hh:nn:ss" : "hh:nn", value);
}

std::vector<ClockChange> ClockChanges(int64_t fromUnix, int64_t toUnix) {
  // Zones change their offset at most a few times a year and never twice within an hour:
  // an hourly look finds every change, and halving the hour finds its second.
  constexpr int64_t kStep = 3600;
  std::vector<ClockChange> changes;
  int64_t offset = platform::LocalOffsetAt(fromUnix);
  // The last probe may lie up to an hour past toUnix, so a change just after the end can be listed
  // too. An empty or reversed range gives no changes.
  for (int64_t t = fromUnix; t < toUnix; t += kStep) {
    const int64_t next = platform::LocalOffsetAt(t + kStep);
    if (next == offset) continue;
    int64_t before = t, after = t + kStep;  // offset holds at before, next at after
    while (after - before > 1) {
      const int64_t middle = before + (after - before) / 2;
      (platform::LocalOffsetAt(middle) == offset ? before : after) = middle;
    }
    // Both values are the same instant, read with the old and the new offset: going from +1 h to
    // +2 h at 01:00 UTC gives 02:00 and 03:00.
    changes.push_back({LocalMillis(after, offset), LocalMillis(after, next)});
    offset = next;
  }
  return changes;
}

std::vector<std::string> ClockChangeWarnings(const ScheduledJob& job,
                                             const std::vector<ClockChange>& changes) {
  std::vector<std::string> warnings;
  if (!job.timeReadable || job.timeMillis < 0 || job.timeMillis >= kDayMillis) return warnings;
  for (const ClockChange& change : changes) {
    const bool forward = change.to > change.from;
    // The local times that the change skips, or that it brings twice.
    const Millis first = forward ? change.from : change.to;
    const Millis end = forward ? change.to : change.from;
    // Starts at midnight before the stretch, so the first day's scheduled time can fall before it;
    // the range test below drops that one.
    for (Millis day = DayStart(first); day < end; day += kDayMillis) {
      const Millis scheduled = day + job.timeMillis;
      std::string fault;
      // Tested one millisecond into the window and with no recorded run, so the answer depends on
      // the job's days and time and not on what has already run.
      if (scheduled < first || scheduled >= end ||
          TestDue(job, scheduled + 1, LastRunStore::kNoRun, fault) != DueResult::kDue)
        continue;
      std::string warning = "on " + DateText(scheduled) + " the clock goes " +
                            (forward ? "forward" : "back") + " from " + ClockText(change.from) +
                            " to " + ClockText(change.to) + ": ";
      if (!forward)
        warning += ClockText(scheduled) + " comes twice and the job starts only the first time";
      else if (scheduled + kDueWindowMillis <= end)
        warning += "the window at " + ClockText(scheduled) +
                   " does not occur that day and the job does not start";
      else
        warning +=
            "the window at " + ClockText(scheduled) + " opens late, at " + ClockText(change.to);
      warnings.push_back(warning);
    }
  }
  return warnings;
}

std::string DayText(Millis moment) {
  return std::string(WeekdayName(DayOfWeek(Value(moment)))) + " " + DateText(moment);
}

std::string MomentText(Millis moment) {
  return DayText(moment) + " " + ClockText(moment);
}

std::string IsoMoment(Millis moment) {
  return FormatDateTime("yyyy-mm-dd\"T\"hh:nn:ss", Value(moment));
}

std::string IsoMoment(Millis moment, int utcOffsetMinutes) {
  // The sign is written separately because -30 / 60 is 0 and would lose it; -30 becomes "-00:30".
  const int offset = utcOffsetMinutes < 0 ? -utcOffsetMinutes : utcOffsetMinutes;
  char text[16];
  std::snprintf(text, sizeof text, "%c%02d:%02d", utcOffsetMinutes < 0 ? '-' : '+', offset / 60,
                offset % 60);
  return IsoMoment(moment) + text;
}

int LocalClock::OffsetAt(RealMillis at) const {
  int offset = fromOffset;
  for (const ClockChange& change : changes) {
    // Each change is placed with the offset in force before it, so the list must be in time order.
    // At the exact instant of a change the new offset already counts.
    if (at < RealTime(change.from, offset)) break;
    offset += static_cast<int>((change.to - change.from) / kMinuteMillis);
  }
  return offset;
}

std::vector<std::pair<RealMillis, RealMillis>> LocalClock::RealStretches(Millis local,
                                                                         Millis localEnd) const {
  std::vector<std::pair<RealMillis, RealMillis>> stretches;
  // The offset holds from one change to the next; the first holds before `from` too.
  int offset = fromOffset;
  RealMillis start = std::numeric_limits<RealMillis>::min() / 2;
  for (size_t i = 0; i <= changes.size(); ++i) {
    const RealMillis end = i < changes.size() ? RealTime(changes[i].from, offset)
                                              : std::numeric_limits<RealMillis>::max() / 2;
    const Millis shift = offset * kMinuteMillis;
    // Maps the local range with this offset and clips it to the time the offset holds. When 03:00
    // goes back to 02:00 (+120 to +60), local 02:30 to 02:35 gives 00:30 to 00:35 and 01:30 to
    // 01:35; a range inside a skipped hour gives nothing.
    const RealMillis first = std::max(start, local - shift), last = std::min(end, localEnd - shift);
    if (first < last) {
      // A range that runs across a forward change continues without a gap in real time, so its two
      // pieces are joined.
      if (!stretches.empty() && stretches.back().second == first)
        stretches.back().second = last;
      else
        stretches.push_back({first, last});
    }
    if (i < changes.size()) {
      offset += static_cast<int>((changes[i].to - changes[i].from) / kMinuteMillis);
      start = end;
    }
  }
  return stretches;
}

int64_t UnixTimeOf(Millis local) {
  const int64_t asUtc = (local - kUnixDay0) / 1000;
  // The offset at asUtc may belong to the far side of a change, so it only yields a guess whose
  // own offset is then used. With +1 h becoming +2 h at 01:00 UTC, local 01:30 first gives 23:30,
  // where +1 h holds, and so 00:30.
  const int64_t guess = asUtc - platform::LocalOffsetAt(asUtc);
  return asUtc - platform::LocalOffsetAt(guess);
}

LocalClock LocalClockBetween(int64_t fromUnix, int64_t toUnix) {
  LocalClock clock;
  // No offset is added here: this is real time, unlike the local from and to of the changes.
  clock.from = kUnixDay0 + fromUnix * 1000;
  clock.fromOffset = static_cast<int>(platform::LocalOffsetAt(fromUnix) / 60);
  clock.changes = ClockChanges(fromUnix, toUnix);
  return clock;
}

std::string DurationText(Millis duration) {
  const long long minutes = duration / 60000;
  if (minutes <= 0) return "in less than a minute";
  const long long days = minutes / 1440, hours = minutes % 1440 / 60, rest = minutes % 60;
  std::string text = "in";
  if (days) text += " " + std::to_string(days) + " d";
  if (hours) text += " " + std::to_string(hours) + " h";
  // Minutes are left out once there are days: 1445 minutes read "in 1 d".
  if (rest && !days) text += " " + std::to_string(rest) + " min";
  return text;
}

std::string ElapsedText(Millis duration) {
  // Rounding before the split lets 59600 ms become "1 min" and not "60 s"; a negative duration
  // counts as zero.
  const long long seconds = (std::max<Millis>(duration, 0) + 500) / 1000;  // to the nearest
  const long long days = seconds / 86400, hours = seconds % 86400 / 3600,
                  minutes = seconds % 3600 / 60, rest = seconds % 60;
  auto pair = [](long long big, const char* bigUnit, long long small, const char* smallUnit) {
    std::string text = std::to_string(big) + " " + bigUnit;
    if (small) text += " " + std::to_string(small) + " " + smallUnit;
    return text;
  };
  if (days) return pair(days, "d", hours, "h");
  if (hours) return pair(hours, "h", minutes, "min");
  if (minutes) return pair(minutes, "min", rest, "s");
  return std::to_string(rest) + " s";
}

std::string AgoText(Millis duration) {
  if (duration < 60000) return "less than a minute ago";
  // Cut to whole minutes so that ElapsedText has no seconds to show: 150000 ms read "2 min ago".
  const Millis minutes = duration / 60000 * 60000;
  return ElapsedText(minutes) + " ago";
}

Millis LocalMoment(int64_t unixSeconds) {
  return LocalMillis(unixSeconds, platform::LocalOffsetAt(unixSeconds));
}
