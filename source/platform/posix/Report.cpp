// Reports on Linux: one line on standard error, and a desktop notification where the
// session bus has a notification service.
#include "platform/Report.h"

#include <cstdio>

#include "platform/posix/Notifications.h"

namespace platform {

void ShowReport(const std::string& caption, const std::string& message, bool stopsJob) {
  const std::string line = caption + ": " + message + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  ShowNotification(caption, message, stopsJob);
}

void WithdrawReport() {
  CloseShownNotification();
}

ReportReach FindReportReach() {
  const std::string missing = NotificationServiceMissing();
  if (missing.empty()) return {"desktop notifications", ""};
  return {"", missing};
}

}  // namespace platform
