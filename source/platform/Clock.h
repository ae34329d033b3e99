// The system's local clock.
#pragma once

namespace platform {

struct LocalTime {
  int year, month, day, hour, minute, second, millisecond;
};

// The current local date and time, to the millisecond.
LocalTime LocalNow();

}  // namespace platform
