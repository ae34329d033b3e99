// The time-zone bias on Linux, from the offset of the local time now.
#include "platform/TimeZone.h"

#include <time.h>

namespace platform {

int TimeZoneBias() {
  tzset();  // a zone changed since the last listing takes effect
  const time_t now = time(nullptr);
  tm local{};
  if (localtime_r(&now, &local) == nullptr) return 0;
  return static_cast<int>(-local.tm_gmtoff / 60);
}

int64_t LocalOffsetAt(int64_t unixSeconds) {
  const time_t at = static_cast<time_t>(unixSeconds);
  tm local{};
  if (localtime_r(&at, &local) == nullptr) return 0;
  return local.tm_gmtoff;
}

}  // namespace platform
