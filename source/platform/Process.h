// Facts about the running process and the system it runs on.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// The running process's id.
int64_t CurrentProcessId();

// The full path of the running executable.
std::string ExecutablePath();

// The Windows directory as the system reports it; empty when it reports none (always on
// Linux, which has no such folder).
std::string WindowsDirectory();

}  // namespace platform
