// Reports on Linux: one line on standard error.
#include "platform/Report.h"

#include <cstdio>

namespace platform {

void ShowReport(const std::string& caption, const std::string& message) {
  const std::string line = caption + ": " + message + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace platform
