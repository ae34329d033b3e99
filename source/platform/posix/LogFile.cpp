// The error log's file operations on Linux.
#include "platform/LogFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace platform {

std::string FallbackLogPath() {
  std::string state;
  if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg && *xdg == '/') {
    state = xdg;
  } else {
    const char* home = std::getenv("HOME");
    state = std::string(home ? home : "") + "/.local/state";
  }
  return state + "/orvane-scheduler/log.txt";
}

void AppendToLog(const std::string& path, std::string_view bytes, bool fallback) {
  int flags = O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC;
  if (fallback) {
    flags |= O_NOFOLLOW;
    // Create the missing folders of the path, private to the user.
    for (size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1))
      mkdir(path.substr(0, slash).c_str(), 0700);
  }
  int fd = open(path.c_str(), flags, 0644);
  if (fd < 0) return;
  while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
  }
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  close(fd);
}

}  // namespace platform
