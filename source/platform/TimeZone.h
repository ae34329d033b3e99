// The local time zone's offset from UTC.
#pragma once

namespace platform {

// The bias in force now, in minutes: UTC equals local time plus the bias (daylight saving
// included when it is in force). 0 when the system cannot tell.
int TimeZoneBias();

}  // namespace platform
