// The time-zone bias on Windows.
#include "platform/TimeZone.h"

#include <windows.h>

namespace platform {

// Gives the zone's distance from UTC in two senses: TimeZoneBias in minutes to add to local time
// now, LocalOffsetAt in seconds to add to UTC at a given moment. The second falls back on the
// first, with the sign turned, when a Windows call fails.
int TimeZoneBias() {
  TIME_ZONE_INFORMATION info;
  const DWORD zone = GetTimeZoneInformation(&info);
  if (zone == TIME_ZONE_ID_INVALID) return 0;
  // Two hours ahead of UTC in summer is -60 + -60 = -120.
  return zone == TIME_ZONE_ID_DAYLIGHT ? info.Bias + info.DaylightBias
                                       : info.Bias + info.StandardBias;
}

int64_t LocalOffsetAt(int64_t unixSeconds) {
  // File times count 100 ns units from 1601-01-01.
  constexpr int64_t kUnixEpoch = 11644473600LL;
  const uint64_t ticks = static_cast<uint64_t>(unixSeconds + kUnixEpoch) * 10000000ULL;
  FILETIME utcFile{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  SYSTEMTIME utc, local;
  FILETIME localFile;
  // The zone's rules for the year of the moment.
  DYNAMIC_TIME_ZONE_INFORMATION zone;
  TIME_ZONE_INFORMATION rules;
  if (!FileTimeToSystemTime(&utcFile, &utc) ||
      GetDynamicTimeZoneInformation(&zone) == TIME_ZONE_ID_INVALID ||
      !GetTimeZoneInformationForYear(utc.wYear, &zone, &rules) ||
      !SystemTimeToTzSpecificLocalTime(&rules, &utc, &local) ||
      !SystemTimeToFileTime(&local, &localFile))
    return -static_cast<int64_t>(TimeZoneBias()) * 60;
  const uint64_t localTicks =
      static_cast<uint64_t>(localFile.dwHighDateTime) << 32 | localFile.dwLowDateTime;
  // Local 02:00 against UTC 00:00 gives 7200.
  return (static_cast<int64_t>(localTicks) - static_cast<int64_t>(ticks)) / 10000000;
}

}  // namespace platform
