// Showing a fault to the person at the machine.
#pragma once

#include <string>

namespace platform {

// Windows: a message box with the caption and a stop icon; returns once it is closed.
// Linux: the line "CAPTION: MESSAGE" on standard error and, where the session bus has a
// notification service, a desktop notification with the caption as its summary that
// replaces the one shown before, of critical urgency when the fault stops a job. Nothing
// about the bus takes longer than a short, fixed time.
void ShowReport(const std::string& caption, const std::string& message, bool stopsJob);

// Takes the report shown last off the screen, as the fault it told of is gone. Linux: closes
// its notification. Windows: nothing; the person closes the message box.
void WithdrawReport();

// How reports reach the person at the desktop: `shownAs` says how ("message boxes",
// "desktop notifications"); when they do not, it is empty and `missing` says why ("no
// session bus", "no notification service", "the session bus does not answer").
struct ReportReach {
  std::string shownAs;
  std::string missing;
};
ReportReach FindReportReach();

}  // namespace platform
