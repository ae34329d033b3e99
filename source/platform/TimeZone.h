// The local time zone's offset from UTC.
#pragma once

#include <cstdint>

namespace platform {

// The bias in force now, in minutes: UTC equals local time plus the bias (daylight saving
// included when it is in force). 0 when the system cannot tell.
int TimeZoneBias();

// The offset of local time from UTC at a moment given in seconds since 1970-01-01 UTC, in
// seconds (local = UTC + offset), by the rules of the local time zone: Linux the TZ
// variable or the system's zone, Windows the system's time-zone rules for that year.
int64_t LocalOffsetAt(int64_t unixSeconds);

}  // namespace platform
