// File times and the time zone of the Directory tests, on Linux.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>

#include "support/DirectoryTestUtil.h"

// Sets a file's access and write times, given in 100-nanosecond units, and switches the process's
// TZ variable for a scope.
void SetFileTimes(const std::string& path, uint64_t access, uint64_t write) {
  auto unixTime = [](uint64_t t) {
    // The constant is the count at the start of 1970. For t = 116444736015000000, 15000000 units
    // remain, which become 1 second and 500000000 nanoseconds.
    const int64_t units = static_cast<int64_t>(t) - 116444736000000000;
    timespec ts{};
    ts.tv_sec = units / 10000000;
    ts.tv_nsec = (units % 10000000) * 100;
    return ts;
  };
  const timespec times[2] = {unixTime(access), unixTime(write)};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

ScopedTimeZone::ScopedTimeZone(const char* zone) {
  const char* old = getenv("TZ");
  had_ = old != nullptr;
  if (had_) saved_ = old;
  setenv("TZ", zone, 1);
  // The C library takes up the changed TZ for its local time here.
  tzset();
}

ScopedTimeZone::~ScopedTimeZone() {
  if (had_)
    setenv("TZ", saved_.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}
