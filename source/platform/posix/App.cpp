// The application loop on Linux: ticks on the monotonic clock, and the stop signals taken
// by the wait between them.
#include "platform/App.h"

#include <signal.h>
#include <time.h>

#include <cerrno>
#include <cstdint>

#include "platform/Launch.h"

namespace platform {
namespace {

bool running = false;
bool quitting = false;

int64_t MonotonicNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

}  // namespace

void RunApp(const std::string&, unsigned intervalMs, const std::function<void()>& onTick,
            const std::function<void()>&) {
  // The stop signals stay blocked and are taken by the wait for the next tick, so that they
  // never interrupt a tick, and an idle pass costs the scheduler one system call of its own
  // to wake: the wait, which ends at the tick's time or at a stop signal.
  sigset_t stop, previous;
  sigemptyset(&stop);
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&stop, signal);
  sigprocmask(SIG_BLOCK, &stop, &previous);
  const int64_t interval = static_cast<int64_t>(intervalMs > 0 ? intervalMs : 1) * 1000000;

  running = true;
  quitting = false;
  int64_t next = MonotonicNanoseconds() + interval;
  while (!quitting) {
    const int64_t now = MonotonicNanoseconds();
    if (now < next) {
      const int64_t left = next - now;
      const timespec wait{static_cast<time_t>(left / 1000000000), static_cast<long>(left % 1000000000)};
      siginfo_t info;
      const int signal = sigtimedwait(&stop, &info, &wait);
      if (signal > 0) break;  // taken, so it is not delivered later
      if (errno == EAGAIN || errno == EINTR) continue;
      break;
    }
    // Ticks that fell due while one ran are merged into one; the next keeps to the grid.
    next += interval * ((now - next) / interval + 1);
    ReapStartedCommands();
    onTick();
  }
  running = false;
  sigprocmask(SIG_SETMASK, &previous, nullptr);
}

void QuitApp() {
  if (running) quitting = true;
}

void KeepRunningOnRefusedWrites() {
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
}

}  // namespace platform
