// Reports on Windows: a message box.
#include "platform/Report.h"

#include <windows.h>

namespace platform {

void ShowReport(const std::string& caption, const std::string& message, bool) {
  MessageBoxA(nullptr, message.c_str(), caption.c_str(), MB_OK | MB_ICONSTOP | MB_SETFOREGROUND);
}

void WithdrawReport() {}

ReportReach FindReportReach() {
  return {"message boxes", ""};
}

}  // namespace platform
