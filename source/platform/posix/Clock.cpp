// The local clock on Linux.
#include "platform/Clock.h"

#include <time.h>

#include "platform/posix/ZoneRules.h"

namespace platform {

LocalTime LocalNow() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  FollowTimeZone();  // a time zone changed while the scheduler runs takes effect
  localtime_r(&ts.tv_sec, &local);
  return {local.tm_year + 1900,
          local.tm_mon + 1,
          local.tm_mday,
          local.tm_hour,
          local.tm_min,
          local.tm_sec,
          static_cast<int>(ts.tv_nsec / 1000000)};
}

}  // namespace platform
