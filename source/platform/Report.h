// Showing a fault to the person at the machine.
#pragma once

#include <string>

namespace platform {

// Windows: a message box with the caption and a stop icon; returns once it is closed.
// Linux: the line "CAPTION: MESSAGE" on standard error.
void ShowReport(const std::string& caption, const std::string& message);

}  // namespace platform
