// Facts about the running process on Windows.
#include "platform/Process.h"

#include <windows.h>

#include <vector>

namespace platform {

int64_t CurrentProcessId() {
  return GetCurrentProcessId();
}

std::string ExecutablePath() {
  std::vector<char> buffer(MAX_PATH);
  for (;;) {
    DWORD n = GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return std::string();
    if (n < buffer.size()) return std::string(buffer.data(), n);
    buffer.resize(buffer.size() * 2);
  }
}

std::string WindowsDirectory() {
  // A folder name longer than the buffer counts as no answer.
  std::vector<char> buffer(16384);
  UINT n = GetWindowsDirectoryA(buffer.data(), static_cast<UINT>(buffer.size()));
  if (n == 0 || n >= buffer.size()) return std::string();
  return std::string(buffer.data(), n);
}

}  // namespace platform
