// The error log's file operations.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The log used before the program folder is known: "C:\log.txt" on Windows; on Linux
// ${XDG_STATE_HOME:-$HOME/.local/state}/orvane-scheduler/log.txt.
std::string FallbackLogPath();

// Appends bytes at the end of the file, creating it when missing, holding it exclusively
// for the call. For the fallback log (fallback true) the folder is created as needed and
// a symbolic link is never followed. Failures are ignored: logging never stops the program.
void AppendToLog(const std::string& path, std::string_view bytes, bool fallback);

}  // namespace platform
