// The Error_handler unit: appends time-stamped lines to the text log.
#include "error_handler/Error_handler.h"

#include "platform/LogFile.h"
#include "rtl/DateTime.h"
#include "rtl/Text.h"

std::string LogFileName;
std::string FallbackLogFileName;

void LogError(const std::string& message) {
  if (FallbackLogFileName.empty()) FallbackLogFileName = platform::FallbackLogPath();
  if (LogFileName.empty()) LogFileName = FallbackLogFileName;
  std::string line = DateTimeToStr(Now());
  line.append(1, '\t').append(ReportText(message)).append("\r\n");
  // A log that cannot be opened or written in the program folder leaves its trace in the
  // fallback log.
  const bool fallback = LogFileName == FallbackLogFileName;
  if (!platform::AppendToLog(LogFileName, line, fallback) && !fallback)
    platform::AppendToLog(FallbackLogFileName, line, true);
}

void InitializeErrorHandler() {
  FallbackLogFileName = platform::FallbackLogPath();
}

void FinalizeErrorHandler() {
  FallbackLogFileName.clear();
}
