// The error log's file operations.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The log used before the program folder is known, and when the program folder's log
// cannot be opened: "C:\log.txt" on Windows; on Linux
// ${XDG_STATE_HOME:-$HOME/.local/state}/orvane-scheduler/log.txt.
std::string FallbackLogPath();

// Appends bytes at the end of the log in one write, creating the log when missing (on
// Linux opened as OwnFile opens, and created 0600). For the fallback log (fallback true)
// the folder is created as needed. Another writer's lock is waited for only a moment:
// the bytes are written in any case, so that a report never stalls the program. False
// when the log could not be opened, or the bytes could not all be written (a full disk, an
// I/O error).
bool AppendToLog(const std::string& path, std::string_view bytes, bool fallback);

}  // namespace platform
