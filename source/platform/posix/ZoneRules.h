// Keeping the C library's local time zone current on Linux.
#pragma once

#include <cstdint>

namespace platform {

// Makes the local time functions follow the time zone in force: a change of the TZ
// variable takes effect at once; the system's zone (/etc/localtime, read when TZ is unset)
// is looked at again at most once a minute, since looking costs a system call and a pass
// runs every second. Returns a count that changes whenever the zone was taken in anew.
unsigned FollowTimeZone();

// Until when, in seconds since 1970, the local time keeps the offset from UTC that the last
// reading of the local clock found; 0 when that is not known.
int64_t LocalOffsetKnownUntil();

}  // namespace platform
