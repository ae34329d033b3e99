// The application loop on Linux: ticks on the monotonic clock, and the stop signals and
// the watched descriptors taken by the wait between them.
#include "platform/App.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <vector>

#include "platform/Launch.h"
#include "platform/posix/LoopWatch.h"
#include "platform/posix/ZoneRules.h"

namespace platform {
namespace {

bool running = false;
std::atomic<bool> watching = false;  // the loop's wait takes the watches
bool quitting = false;

// The ticks left out: those before skipUntil on the system clock, unless the clock went
// back past the last tick; the tick that runs may not let the next ones be left out when
// keepNext is set.
int64_t tickClock = 0;  // the system clock at the last tick, in nanoseconds since 1970
int64_t skipUntil = 0;
bool keepNext = false;

int64_t Nanoseconds(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

int64_t MonotonicNanoseconds() {
  return Nanoseconds(CLOCK_MONOTONIC);
}

struct Watch {
  int fd;
  void (*onReadable)();
  bool readable = false;  // since the last tick
};

std::vector<Watch>& Watches() {
  static std::vector<Watch>& watches = *new std::vector<Watch>;  // kept for probes at exit
  return watches;
}

// Waits until `next` on the monotonic clock for a stop signal, read from `signals`, or a
// watch's descriptor. True when the loop is to stop.
bool WaitForTick(int64_t next, int signals) {
  static std::vector<pollfd> polled;  // kept from wait to wait
  for (;;) {
    const int64_t now = MonotonicNanoseconds();
    if (now >= next) return false;
    const int64_t left = next - now;
    const timespec wait{static_cast<time_t>(left / 1000000000),
                        static_cast<long>(left % 1000000000)};
    polled.assign(1, pollfd{signals, POLLIN, 0});
    for (const Watch& watch : Watches())
      if (!watch.readable) polled.push_back(pollfd{watch.fd, POLLIN, 0});
    const int ready = ppoll(polled.data(), polled.size(), &wait, nullptr);
    if (ready < 0 && errno != EINTR) return true;
    if (ready <= 0) continue;
    if (polled[0].revents) {
      signalfd_siginfo info;
      // Taken, so that it is not delivered later.
      while (read(signals, &info, sizeof info) < 0 && errno == EINTR) {
      }
      return true;
    }
    for (const pollfd& fd : polled)
      if (fd.revents)
        for (Watch& watch : Watches())
          if (watch.fd == fd.fd) watch.readable = true;
  }
}

// The callbacks of the watches that became readable since the last tick. True when there
// were any.
bool TakeReadableWatches() {
  bool any = false;
  for (Watch& watch : Watches()) {
    if (!watch.readable) continue;
    watch.readable = false;
    watch.onReadable();
    any = true;
  }
  return any;
}

}  // namespace

void WatchInLoop(int fd, void (*onReadable)()) {
  std::vector<Watch>& watches = Watches();
  const auto known = std::find_if(watches.begin(), watches.end(),
                                  [fd](const Watch& watch) { return watch.fd == fd; });
  if (known != watches.end())
    known->onReadable = onReadable;
  else
    watches.push_back(Watch{fd, onReadable});
}

bool LoopTakesWatches() {
  return watching;
}

void KeepNextTick() {
  keepNext = true;
}

void RunApp(const std::string&, unsigned intervalMs, const std::function<void()>& onTick,
            const std::function<void()>&) {
  // The stop signals stay blocked and are taken by the wait for the next tick, so that they
  // never interrupt a tick, and an idle pass costs the scheduler one system call of its own
  // to wake: the wait, which ends at the tick's time, at a stop signal, or when a watched
  // descriptor becomes readable.
  sigset_t stop, previous;
  sigemptyset(&stop);
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&stop, signal);
  sigprocmask(SIG_BLOCK, &stop, &previous);
  const int signals = signalfd(-1, &stop, SFD_NONBLOCK | SFD_CLOEXEC);
  const int64_t interval = static_cast<int64_t>(intervalMs > 0 ? intervalMs : 1) * 1000000;

  running = true;
  watching = signals >= 0;
  quitting = false;
  skipUntil = 0;
  int64_t next = MonotonicNanoseconds() + interval;
  while (!quitting) {
    bool woken = false;
    if (signals >= 0) {
      if (WaitForTick(next, signals)) break;
      woken = TakeReadableWatches();
    } else {
      // Without a descriptor for the signals (none left to the process), the wait takes
      // only them and the tick.
      const int64_t now = MonotonicNanoseconds();
      if (now < next) {
        const int64_t left = next - now;
        const timespec wait{static_cast<time_t>(left / 1000000000),
                            static_cast<long>(left % 1000000000)};
        siginfo_t info;
        const int signal = sigtimedwait(&stop, &info, &wait);
        if (signal > 0) break;  // taken, so it is not delivered later
        if (errno == EAGAIN || errno == EINTR) continue;
        break;
      }
    }
    // Ticks that fell due while one ran are merged into one; the next keeps to the grid.
    const int64_t now = MonotonicNanoseconds();
    next += interval * ((now - next) / interval + 1);
    const int64_t clock = Nanoseconds(CLOCK_REALTIME);
    const bool skipped = !woken && clock >= tickClock && clock < skipUntil;
    tickClock = clock;
    if (skipped) continue;
    skipUntil = 0;
    keepNext = false;
    ReapStartedCommands();
    onTick();
  }
  running = false;
  watching = false;
  if (signals >= 0) close(signals);
  sigprocmask(SIG_SETMASK, &previous, nullptr);
}

void NothingDueFor(int64_t ms) {
  constexpr int64_t kDayMs = 86400000;
  if (!running || keepNext || ms <= 0) return;
  // No further than the local time is known to keep its offset from the system clock, so
  // that a tick runs when the local time may jump.
  const int64_t known = LocalOffsetKnownUntil() * 1000000000;
  skipUntil = std::min(tickClock + std::min(ms, kDayMs) * 1000000, known);
}

void QuitApp() {
  if (running) quitting = true;
}

void KeepRunningOnRefusedWrites() {
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
}

}  // namespace platform
