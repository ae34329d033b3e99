// The time-zone bias on Linux, from the offset of the local time now.
#include "platform/TimeZone.h"

#include <time.h>

#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/posix/ZoneRules.h"

namespace platform {
namespace {

// How long the system's zone is taken as unchanged, in seconds of the monotonic clock.
constexpr long kZoneCheckSeconds = 60;

}  // namespace

unsigned FollowTimeZone() {
  static std::mutex guard;
  static unsigned applied = 0;  // how often tzset ran
  static bool hadTz = false;
  static std::string& lastTz = *new std::string;  // kept for clocks read at exit
  static long lastCheck = 0;

  timespec now{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  const std::lock_guard<std::mutex> lock(guard);
  const char* tz = std::getenv("TZ");
  const bool sameTz = (tz != nullptr) == hadTz && (tz == nullptr || lastTz == tz);
  if (applied != 0 && sameTz && now.tv_sec - lastCheck < kZoneCheckSeconds) return applied;
  tzset();
  ++applied;
  hadTz = tz != nullptr;
  lastTz = tz ? tz : "";
  lastCheck = now.tv_sec;
  return applied;
}

int TimeZoneBias() {
  FollowTimeZone();  // a zone changed since the last listing takes effect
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
