// The error log's file operations on Windows.
#include "platform/LogFile.h"

#include "platform/Files.h"

namespace platform {

std::string FallbackLogPath() {
  return "C:\\log.txt";
}

bool AppendToLog(const std::string& path, std::string_view bytes, bool) {
  OwnFileOptions options;
  options.use = OwnFileOptions::kAppend;
  options.create = true;
  OwnFile log(path, options);
  if (!log.IsOpen()) return false;
  return log.Append(bytes);
}

}  // namespace platform
