// The time-zone bias on Windows.
#include "platform/TimeZone.h"

#include <windows.h>

namespace platform {

int TimeZoneBias() {
  TIME_ZONE_INFORMATION info;
  const DWORD zone = GetTimeZoneInformation(&info);
  if (zone == TIME_ZONE_ID_INVALID) return 0;
  return zone == TIME_ZONE_ID_DAYLIGHT ? info.Bias + info.DaylightBias
                                       : info.Bias + info.StandardBias;
}

}  // namespace platform
