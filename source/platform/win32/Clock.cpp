// The local clock on Windows.
#include "platform/Clock.h"

#include <windows.h>

namespace platform {

LocalTime LocalNow() {
  SYSTEMTIME t;
  GetLocalTime(&t);
  return {t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds};
}

int64_t MonotonicMillis() {
  ULONGLONG unbiased = 0;  // units of 100 ns, suspends left out
  QueryUnbiasedInterruptTime(&unbiased);
  return static_cast<int64_t>(unbiased / 10000);
}

int64_t SuspendedMillis() {
  const int64_t monotonic = MonotonicMillis();
  return static_cast<int64_t>(GetTickCount64()) - monotonic;
}

}  // namespace platform
