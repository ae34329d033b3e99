// Test helper standing in for a backup job: appends one line to the file named by its
// first argument, made of its other arguments joined by '|'. On Linux it then adds
// "session-leader" when it leads a session of its own and "stdin-null" when its standard
// input is /dev/null, then "ignored-N" and "blocked-N" for each signal it did not get at
// its default, and "fd-N" for each descriptor beyond 0 to 2 that it was given. An argument
// "sleep=S" makes it wait S seconds once the line is written, and "exit=N" makes it end with
// exit code N.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::string line;
  int exitCode = 0, sleepSeconds = 0;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    line += (i > 2 ? "|" : "") + arg;
    if (arg.starts_with("exit=")) exitCode = std::atoi(arg.c_str() + 5);
    if (arg.starts_with("sleep=")) sleepSeconds = std::atoi(arg.c_str() + 6);
  }
#ifndef _WIN32
  if (getsid(0) == getpid()) line += "|session-leader";
  struct stat in, null;
  if (fstat(0, &in) == 0 && stat("/dev/null", &null) == 0 && in.st_rdev == null.st_rdev &&
      S_ISCHR(in.st_mode))
    line += "|stdin-null";
  sigset_t blocked;
  sigprocmask(SIG_BLOCK, nullptr, &blocked);
  for (int signal = 1; signal < NSIG; ++signal) {
    struct sigaction action;
    if (sigaction(signal, nullptr, &action) == 0 && action.sa_handler == SIG_IGN)
      line += "|ignored-" + std::to_string(signal);
    if (sigismember(&blocked, signal) == 1) line += "|blocked-" + std::to_string(signal);
  }
  for (int fd = 3; fd < 1024; ++fd)
    if (fcntl(fd, F_GETFD) != -1) line += "|fd-" + std::to_string(fd);
#endif
  std::FILE* out = std::fopen(argv[1], "ab");
  if (!out) return 1;
  std::fprintf(out, "%s\n", line.c_str());
  if (std::fclose(out) != 0) return 1;
  std::this_thread::sleep_for(std::chrono::seconds(sleepSeconds));
  return exitCode;
}
