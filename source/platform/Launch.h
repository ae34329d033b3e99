// Starting a job's command line as a new process that runs on its own.
#pragma once

#include <string>

namespace platform {

// Starts the command line and does not wait for it. Windows: WinExec with SW_SHOWNORMAL.
// Linux: the line is split into words as a POSIX shell splits them (quotes and
// backslashes; no expansion, globbing, pipes or redirection) and the program is started
// from PATH in a session of its own, with standard input and output on /dev/null.
// False, with the system's reason, when it cannot be started.
bool StartCommand(const std::string& commandLine, std::string& reason);

// Collects the commands that have ended, so that none stays behind as a zombie process.
// Nothing to do on Windows.
void ReapStartedCommands();

}  // namespace platform
