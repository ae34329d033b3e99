// Keeping the C library's local time zone current on Linux.
#pragma once

namespace platform {

// Makes the local time functions follow the time zone in force: a change of the TZ
// variable takes effect at once; the system's zone (/etc/localtime, read when TZ is unset)
// is looked at again at most once a minute, since looking costs a system call and a pass
// runs every second.
void FollowTimeZone();

}  // namespace platform
