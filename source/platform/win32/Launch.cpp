// Starting command lines on Windows with WinExec.
#include "platform/Launch.h"

#include <windows.h>

namespace platform {

bool StartCommand(const std::string& commandLine, std::string& reason) {
  const UINT result = WinExec(commandLine.c_str(), SW_SHOWNORMAL);
  if (result > 31) return true;
  if (result == 0) {
    reason = "The system is out of memory or resources.";
    return false;
  }
  char text[512];
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           result, 0, text, sizeof text, nullptr);
  while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n' || text[n - 1] == ' ')) --n;
  reason = n > 0 ? std::string(text, n) : "error " + std::to_string(result);
  return false;
}

void ReapStartedCommands() {}

}  // namespace platform
