// The system's local clock.
#pragma once

#include <cstdint>

namespace platform {

struct LocalTime {
  int year, month, day, hour, minute, second, millisecond;
};

// The current local date and time, to the millisecond.
LocalTime LocalNow();

// Milliseconds on a clock that never goes back and stands still while the computer is
// suspended: Linux CLOCK_MONOTONIC, Windows the unbiased interrupt time.
int64_t MonotonicMillis();

// How long the computer has been suspended since it started, in milliseconds: a value that
// grew since it was last read means the computer slept and woke in between. Linux
// CLOCK_BOOTTIME less CLOCK_MONOTONIC; Windows GetTickCount64, which counts suspends, less
// the unbiased interrupt time, which does not.
int64_t SuspendedMillis();

}  // namespace platform
