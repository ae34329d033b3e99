// Moments in whole milliseconds since 1899-12-30 00:00: the unit in which the scheduler
// compares moments and days.
#pragma once

#include <cmath>
#include <cstdint>

#include "rtl/DateTime.h"

using Millis = int64_t;

// Milliseconds in a day.
inline constexpr Millis kDayMillis = 86400000;

// A date-time value in milliseconds, rounded to the nearest.
inline Millis ToMillis(TDateTime value) {
  return std::llround(value * static_cast<double>(kDayMillis));
}

// The day of a moment: its date at 00:00.
inline Millis DayStart(Millis moment) {
  return moment / kDayMillis * kDayMillis;
}
