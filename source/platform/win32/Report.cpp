// Reports on Windows: a message box.
#include "platform/Report.h"

#include <windows.h>

namespace platform {

void ShowReport(const std::string& caption, const std::string& message) {
  MessageBoxA(nullptr, message.c_str(), caption.c_str(), MB_OK | MB_ICONSTOP | MB_SETFOREGROUND);
}

}  // namespace platform
