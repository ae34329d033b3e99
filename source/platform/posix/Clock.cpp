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

// The local date and time of `seconds` since 1970 in a zone `offset` seconds east of UTC.
tm Shifted(time_t seconds, long offset) {
  const time_t local = seconds + offset;
  tm t{};
  gmtime_r(&local, &t);
  return t;
}

bool SameMoment(const tm& a, const tm& b) {
  return a.tm_year == b.tm_year && a.tm_mon == b.tm_mon && a.tm_mday == b.tm_mday &&
         a.tm_hour == b.tm_hour && a.tm_min == b.tm_min && a.tm_sec == b.tm_sec;
}

}  // namespace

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
  tm local{};
  if (span.zone == zone && ts.tv_sec >= span.from && ts.tv_sec < span.until) {
    local = Shifted(ts.tv_sec, span.offset);
  } else {
    localtime_r(&ts.tv_sec, &local);
    const time_t end = ts.tv_sec + 60;
    tm later{};
    if (localtime_r(&end, &later) != nullptr && later.tm_gmtoff == local.tm_gmtoff &&
        SameMoment(Shifted(ts.tv_sec, local.tm_gmtoff), local) &&
        SameMoment(Shifted(end, later.tm_gmtoff), later))
      span = Span{zone, ts.tv_sec, end, local.tm_gmtoff};
    else
      span = Span{};
  }
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
          local.tm_min,         local.tm_sec,     millisecond};
}

namespace {

int64_t ClockMillis(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace

int64_t MonotonicMillis() {
  return ClockMillis(CLOCK_MONOTONIC);
}

int64_t SuspendedMillis() {
  // The two readings lie a moment apart: a few milliseconds either way are no suspend.
  const int64_t monotonic = ClockMillis(CLOCK_MONOTONIC);
  return ClockMillis(CLOCK_BOOTTIME) - monotonic;
}

}  // namespace platform
