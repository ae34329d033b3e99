// Clock changes of the local time zone, the warnings they give a job, and the texts of
// moments and durations.
#include <algorithm>

#include "status/Status.h"
#include "platform/TimeZone.h"
#include "rtl/DateTime.h"

namespace {

constexpr Millis kUnixDay0 = 25569LL * kDayMillis;  // 1970-01-01 00:00 as a local Millis

Millis LocalMillis(int64_t unixSeconds, int64_t offset) {
  return (unixSeconds + offset) * 1000 + kUnixDay0;
}

TDateTime Value(Millis moment) {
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
  for (int64_t t = fromUnix; t < toUnix; t += kStep) {
    const int64_t next = platform::LocalOffsetAt(t + kStep);
    if (next == offset) continue;
    int64_t before = t, after = t + kStep;  // offset holds at before, next at after
    while (after - before > 1) {
      const int64_t middle = before + (after - before) / 2;
      (platform::LocalOffsetAt(middle) == offset ? before : after) = middle;
    }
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
    for (Millis day = DayStart(first); day < end; day += kDayMillis) {
      const Millis scheduled = day + job.timeMillis;
      std::string fault;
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

std::string DurationText(Millis duration) {
  const long long minutes = duration / 60000;
  if (minutes <= 0) return "in less than a minute";
  const long long days = minutes / 1440, hours = minutes % 1440 / 60, rest = minutes % 60;
  std::string text = "in";
  if (days) text += " " + std::to_string(days) + " d";
  if (hours) text += " " + std::to_string(hours) + " h";
  if (rest && !days) text += " " + std::to_string(rest) + " min";
  return text;
}

std::string ElapsedText(Millis duration) {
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
  const Millis minutes = duration / 60000 * 60000;
  return ElapsedText(minutes) + " ago";
}

Millis LocalMoment(int64_t unixSeconds) {
  return LocalMillis(unixSeconds, platform::LocalOffsetAt(unixSeconds));
}
