// The idle process's baseline: a C++ program on the same runtime that wakes on a 1 s
// timer and does nothing else, until it is ended.
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <iostream>

int main() {
  const int timer = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
  if (timer < 0) {
    std::cerr << "idle_baseline: no timer\n";  // the C++ runtime is linked and in use
    return 1;
  }
  const itimerspec second{{1, 0}, {1, 0}};
  timerfd_settime(timer, 0, &second, nullptr);
  for (;;) {
    uint64_t expired;
    if (read(timer, &expired, sizeof expired) < 0 && errno != EINTR) return 1;
  }
}
