// Starting a job's command line as a new process that runs on its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Starts the command line and does not wait for it; pid (when given) gets the started
// process's id, whose end ReapStartedCommands learns. Windows: as WinExec starts it
// (CreateProcessA with the line as given, shown normally), in workingDir; the process
// handle is kept until its end is learned. Linux: the line is split into words as a POSIX shell splits
// them (quotes and backslashes; no expansion, globbing, pipes or redirection) and the
// program is started from PATH in a session of its own, in workingDir, with standard input
// and output on /dev/null, every signal at its default and no descriptor of the
// scheduler's beyond 0 to 2. False, with the system's reason, when it cannot be started.
bool StartCommand(const std::string& commandLine, const std::string& workingDir,
                  std::string& reason, int64_t* pid = nullptr);

// How StartCommand would start a command line, found out without starting anything.
struct CommandCheck {
  // Linux: the words the program would get, the program's name first. Windows passes the
  // line whole: no words.
  std::vector<std::string> words;
  // The program file that would be started; empty when none can be found.
  std::string program;
  // Why the line cannot be started, in StartCommand's words; empty when it can. Linux
  // also tells a program file the system cannot start (neither a "#!" script nor an ELF
  // file) and words past the system's limit for a program's arguments.
  std::string reason;
};

// Finds the program of a command line as the system's start would find it. Linux: the
// first word, from PATH unless it holds a '/'; a relative name or PATH folder is taken in
// programDir, the folder jobs start in. Windows: the first blank-delimited name,
// or the quoted one, with ".exe" added when it has no extension, tried with every blank
// as a possible end of the name, in the scheduler's folder (programDir), the system
// folders and PATH.
CommandCheck CheckCommand(const std::string& commandLine, const std::string& programDir);

// How a started command ended.
struct CommandEnd {
  int64_t pid = 0;
  bool signalled = false;  // ended by a signal (Linux)
  int code = 0;            // the exit code, or the number of the signal
};

// Learns which started commands have ended and keeps how, so that none stays behind as a
// zombie process (Linux) and no process handle is held longer than the process runs
// (Windows). Never waits.
void ReapStartedCommands();

// The ends that ReapStartedCommands learned since the last call, in the order learned.
std::vector<CommandEnd> TakeEndedCommands();

// Whether a command started here has not yet been learned to have ended, or its end has not
// been taken.
bool StartedCommandsPending();

}  // namespace platform
