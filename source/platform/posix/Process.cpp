// Facts about the running process on Linux.
#include "platform/Process.h"

#include <unistd.h>

#include <vector>

namespace platform {

int64_t CurrentProcessId() {
  return getpid();
}

std::string ExecutablePath() {
  std::vector<char> buffer(4096);
  for (;;) {
    ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return std::string();
    // readlink cuts a long path short without an error, so a full buffer may hold only part: 4096
    // bytes returned means another try with 8192.
    if (static_cast<size_t>(n) < buffer.size())
      return std::string(buffer.data(), static_cast<size_t>(n));
    buffer.resize(buffer.size() * 2);
  }
}

// Linux has no such directory, so the result is always empty.
std::string WindowsDirectory() {
  return std::string();
}

}  // namespace platform
