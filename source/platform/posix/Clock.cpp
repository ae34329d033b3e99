// The local clock on Linux.
#include "platform/Clock.h"

#include <time.h>

#include <cstdint>
#include <mutex>

#include "platform/posix/ZoneRules.h"

namespace platform {
namespace {

// The zone's offset is asked of the C library once a minute, since a pass reads the clock
// every second: it holds for a minute whose two ends have the same offset and whose local
// time the offset gives exactly (no zone changes its offset twice in a minute; zones that
// count leap seconds are asked every time).
struct Span {
  unsigned zone = 0;  // FollowTimeZone's count when the offset was asked
  int64_t from = 0, until = 0;
  long offset = 0;
};
std::mutex guard;  // the span
Span span;

bool SameMoment(const LocalTime& a, const tm& b) {
  return a.year == b.tm_year + 1900 && a.month == b.tm_mon + 1 && a.day == b.tm_mday &&
         a.hour == b.tm_hour && a.minute == b.tm_min && a.second == b.tm_sec;
}

}  // namespace

LocalTime ShiftedTime(int64_t seconds, long offset) {
  const int64_t local = seconds + offset;
  int64_t days = local / 86400, time = local % 86400;
  if (time < 0) {
    time += 86400;
    --days;
  }
  // The civil date of a day count, in eras of 400 years from 0000-03-01.
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t dayOfEra = days - era * 146097;
  const int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
  LocalTime t{};
  t.day = static_cast<int>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
  t.month = static_cast<int>(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
  t.year = static_cast<int>(yearOfEra + era * 400 + (t.month <= 2 ? 1 : 0));
  t.hour = static_cast<int>(time / 3600);
  t.minute = static_cast<int>(time / 60 % 60);
  t.second = static_cast<int>(time % 60);
  return t;
}

int64_t LocalOffsetKnownUntil() {
  const std::lock_guard<std::mutex> lock(guard);
  return span.until;
}

LocalTime LocalNow() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  // A time zone changed while the scheduler runs takes effect.
  const unsigned zone = FollowTimeZone();
  const int millisecond = static_cast<int>(ts.tv_nsec / 1000000);
  const std::lock_guard<std::mutex> lock(guard);
  if (span.zone == zone && ts.tv_sec >= span.from && ts.tv_sec < span.until) {
    LocalTime t = ShiftedTime(ts.tv_sec, span.offset);
    t.millisecond = millisecond;
    return t;
  }
  tm local{}, later{};
  localtime_r(&ts.tv_sec, &local);
  const time_t end = ts.tv_sec + 60;
  if (localtime_r(&end, &later) != nullptr && later.tm_gmtoff == local.tm_gmtoff &&
      SameMoment(ShiftedTime(ts.tv_sec, local.tm_gmtoff), local) &&
      SameMoment(ShiftedTime(end, later.tm_gmtoff), later))
    span = Span{zone, ts.tv_sec, end, local.tm_gmtoff};
  else
    span = Span{};
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
          local.tm_min,         local.tm_sec,     millisecond};
}

}  // namespace platform
