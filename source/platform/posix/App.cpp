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

#include "platform/Launch.h"
#include "platform/posix/LoopWatch.h"
#include "platform/posix/ZoneRules.h"

namespace platform {
namespace {

constexpr int kMaxWatches = 4;

struct Watch {
  int fd;
  void (*onReadable)();
  bool readable;  // since the last tick
};

// The loop's state, kept together: a tick that is left out touches little else.
struct Loop {
  bool running = false;
  bool quitting = false;
  // The ticks left out: those before skipUntil on the system clock, unless the clock went
  // back past the last tick; keepNext set by the tick that runs keeps the next ones.
  int64_t tickClock = 0;  // the system clock at the last tick, in nanoseconds since 1970
  int64_t skipUntil = 0;
  bool keepNext = false;
  int watchCount = 0;
  Watch watches[kMaxWatches];
  pollfd polled[1 + kMaxWatches];
};
Loop loop;
std::atomic<bool> watching = false;  // the loop's wait takes the watches

int64_t Nanoseconds(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Waits until `next` on the monotonic clock for a stop signal, read from `signals`, or a
// watch's descriptor. True when the loop is to stop.
bool WaitForTick(int64_t next, int signals) {
  for (;;) {
    const int64_t now = Nanoseconds(CLOCK_MONOTONIC);
    if (now >= next) return false;
    const int64_t left = next - now;
    const timespec wait{static_cast<time_t>(left / 1000000000),
                        static_cast<long>(left % 1000000000)};
    loop.polled[0] = pollfd{signals, POLLIN, 0};
    nfds_t count = 1;
    for (int i = 0; i < loop.watchCount; ++i)
      if (!loop.watches[i].readable) loop.polled[count++] = pollfd{loop.watches[i].fd, POLLIN, 0};
    const int ready = ppoll(loop.polled, count, &wait, nullptr);
    if (ready < 0 && errno != EINTR) return true;
    if (ready <= 0) continue;
    if (loop.polled[0].revents) {
      signalfd_siginfo info;
      // Taken, so that it is not delivered later.
      while (read(signals, &info, sizeof info) < 0 && errno == EINTR) {
      }
      return true;
    }
    for (nfds_t j = 1; j < count; ++j)
      if (loop.polled[j].revents)
        for (int i = 0; i < loop.watchCount; ++i)
          if (loop.watches[i].fd == loop.polled[j].fd) loop.watches[i].readable = true;
  }
}

// The callbacks of the watches that became readable since the last tick. True when there
// were any.
bool TakeReadableWatches() {
  bool any = false;
  for (int i = 0; i < loop.watchCount; ++i) {
    Watch& watch = loop.watches[i];
    if (!watch.readable) continue;
    watch.readable = false;
    watch.onReadable();
    any = true;
  }
  return any;
}

}  // namespace

bool WatchInLoop(int fd, void (*onReadable)()) {
  for (int i = 0; i < loop.watchCount; ++i) {
    if (loop.watches[i].fd != fd) continue;
    loop.watches[i].onReadable = onReadable;
    return true;
  }
  if (loop.watchCount == kMaxWatches) return false;
  loop.watches[loop.watchCount++] = Watch{fd, onReadable, false};
  return true;
}

bool LoopTakesWatches() {
  return watching;
}

void KeepNextTick() {
  loop.keepNext = true;
}

void RunApp(const std::string&, unsigned intervalMs, const std::function<void()>& onTick,
            const std::function<void()>&, const std::function<void()>&) {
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

  loop.running = true;
  loop.quitting = false;
  loop.skipUntil = 0;
  watching = signals >= 0;
  int64_t next = Nanoseconds(CLOCK_MONOTONIC) + interval;
  while (!loop.quitting) {
    bool woken = false;
    if (signals >= 0) {
      if (WaitForTick(next, signals)) break;
      woken = TakeReadableWatches();
    } else {
      // Without a descriptor for the signals (none left to the process), the wait takes
      // only them and the tick.
      const int64_t now = Nanoseconds(CLOCK_MONOTONIC);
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
    const int64_t now = Nanoseconds(CLOCK_MONOTONIC);
    next += interval * ((now - next) / interval + 1);
    const int64_t clock = Nanoseconds(CLOCK_REALTIME);
    const bool skipped = !woken && clock >= loop.tickClock && clock < loop.skipUntil;
    loop.tickClock = clock;
    if (skipped) continue;
    loop.skipUntil = 0;
    loop.keepNext = false;
    ReapStartedCommands();
    onTick();
  }
  loop.running = false;
  watching = false;
  if (signals >= 0) close(signals);
  sigprocmask(SIG_SETMASK, &previous, nullptr);
}

void NothingDueFor(int64_t ms) {
  constexpr int64_t kDayMs = 86400000;
  if (!loop.running || loop.keepNext || ms <= 0) return;
  // No further than the local time is known to keep its offset from the system clock, so
  // that a tick runs when the local time may jump.
  const int64_t known = LocalOffsetKnownUntil() * 1000000000;
  loop.skipUntil = std::min(loop.tickClock + std::min(ms, kDayMs) * 1000000, known);
}

void QuitApp() {
  if (loop.running) loop.quitting = true;
}

void KeepRunningOnRefusedWrites() {
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
}

}  // namespace platform
