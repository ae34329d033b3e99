// The application loop on Linux: a monotonic timer that raises a signal, and the stop
// signals, all taken by one wait.
#include "platform/App.h"

#include <signal.h>
#include <time.h>

#include <cerrno>

#include "platform/Launch.h"

namespace platform {
namespace {

// The signal the timer raises at every tick. It stays blocked and is only ever taken by
// the loop's wait; one sent by another process is not a tick.
constexpr int kTickSignal = SIGALRM;

bool running = false;
bool quitting = false;

}  // namespace

void RunApp(const std::string&, unsigned intervalMs, const std::function<void()>& onTick,
            const std::function<void()>&) {
  // The stop signals and the ticks are taken by one wait instead of interrupting a tick,
  // so that an idle pass costs the scheduler a single system call of its own to wake.
  sigset_t waited, previous;
  sigemptyset(&waited);
  for (int signal : {SIGTERM, SIGINT, SIGHUP, kTickSignal}) sigaddset(&waited, signal);
  sigprocmask(SIG_BLOCK, &waited, &previous);
  sigevent event{};
  event.sigev_notify = SIGEV_SIGNAL;
  event.sigev_signo = kTickSignal;
  timer_t timer{};
  const bool timed = timer_create(CLOCK_MONOTONIC, &event, &timer) == 0;
  if (timed) {
    // A tick that falls due while one runs stays a single pending signal: the two merge.
    itimerspec period{};
    period.it_interval.tv_sec = intervalMs / 1000;
    period.it_interval.tv_nsec = static_cast<long>(intervalMs % 1000) * 1000000;
    period.it_value = period.it_interval;
    timer_settime(timer, 0, &period, nullptr);
  }

  running = true;
  quitting = false;
  while (!quitting && timed) {
    siginfo_t info;
    const int signal = sigwaitinfo(&waited, &info);
    if (signal < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (signal != kTickSignal) break;  // a stop signal, taken so it is not delivered later
    if (info.si_code != SI_TIMER) continue;
    ReapStartedCommands();
    onTick();
  }
  running = false;
  if (timed) {
    timer_delete(timer);
    // A tick still pending is dropped, so that it is not delivered once unblocked.
    sigset_t tick;
    sigemptyset(&tick);
    sigaddset(&tick, kTickSignal);
    const timespec now{};
    while (sigtimedwait(&tick, nullptr, &now) == kTickSignal) {
    }
  }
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
