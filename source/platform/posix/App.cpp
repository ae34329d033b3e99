// The application loop on Linux: a monotonic timer and the stop signals, read with poll.
#include "platform/App.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/Launch.h"

namespace platform {
namespace {

bool running = false;
bool quitting = false;

}  // namespace

void RunApp(const std::string&, unsigned intervalMs, const std::function<void()>& onTick,
            const std::function<void()>&) {
  // The stop signals are taken from a descriptor instead of interrupting a tick.
  sigset_t stop, previous;
  sigemptyset(&stop);
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&stop, signal);
  sigprocmask(SIG_BLOCK, &stop, &previous);
  const int signals = signalfd(-1, &stop, SFD_CLOEXEC);
  const int timer = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
  itimerspec period{};
  period.it_interval.tv_sec = intervalMs / 1000;
  period.it_interval.tv_nsec = static_cast<long>(intervalMs % 1000) * 1000000;
  period.it_value = period.it_interval;
  timerfd_settime(timer, 0, &period, nullptr);

  running = true;
  quitting = false;
  pollfd waits[2] = {{timer, POLLIN, 0}, {signals, POLLIN, 0}};
  while (!quitting && signals >= 0 && timer >= 0) {
    if (poll(waits, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (waits[1].revents & POLLIN) {
      signalfd_siginfo info;
      (void)!read(signals, &info, sizeof info);  // taken, so it is not delivered later
      break;
    }
    if (waits[0].revents & POLLIN) {
      uint64_t expiries;
      (void)!read(timer, &expiries, sizeof expiries);
      ReapStartedCommands();
      onTick();
    }
  }
  running = false;
  if (timer >= 0) close(timer);
  if (signals >= 0) close(signals);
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
