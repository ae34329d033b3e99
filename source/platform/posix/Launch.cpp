// Starting command lines on Linux: split into words, then posix_spawnp in a new session.
#include "platform/Launch.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/posix/ShellWords.h"

extern char** environ;

namespace platform {
namespace {

// The started commands whose end is not known yet, and the ends learned but not taken.
struct Commands {
  std::vector<pid_t> running;
  std::vector<CommandEnd> ended;
};

Commands& StartedCommands() {
  static Commands commands;
  return commands;
}

// The words of a command line, at least one; false with the reason otherwise.
bool CommandWords(const std::string& commandLine, std::vector<std::string>& words,
                  std::string& reason) {
  if (!SplitShellWords(commandLine, words, reason)) return false;
  if (words.empty()) {
    reason = "the command line names no program";
    return false;
  }
  return true;
}

// An executable regular file; errno tells why not.
bool Executable(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  if (!S_ISREG(st.st_mode) || access(path.c_str(), X_OK) != 0) {
    errno = EACCES;
    return false;
  }
  return true;
}

// Whether the system starts the file as a program: a script that begins with "#!", or an
// ELF file. One that cannot be read (a program that may only be run) is left to the start.
bool StartableFormat(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return true;
  char head[4];
  ssize_t n;
  do {
    n = read(fd, head, sizeof head);
  } while (n < 0 && errno == EINTR);
  close(fd);
  if (n < 0) return true;
  const std::string_view start(head, static_cast<size_t>(n));
  return start.starts_with("#!") || start == "\x7f\x45LF";
}

// Whether the words and this environment fit what the system lets a started program be
// given: each string within 32 pages, and all of them with their pointers within ARG_MAX
// (a quarter of the stack limit), which Linux holds to 6 MiB whatever the stack limit.
bool FitsArgumentLimit(const std::vector<std::string>& words) {
  constexpr size_t kMostEver = 6 << 20;
  const size_t mostString = 32 * static_cast<size_t>(sysconf(_SC_PAGESIZE));
  size_t total = 0;
  bool fits = true;
  auto add = [&](size_t length) {
    total += length + 1 + sizeof(char*);
    fits = fits && length + 1 <= mostString;
  };
  for (const std::string& word : words) add(word.size());
  for (char** variable = environ; *variable; ++variable) add(std::strlen(*variable));
  const long most = sysconf(_SC_ARG_MAX);
  return fits && total <= (most > 0 ? std::min(static_cast<size_t>(most), kMostEver) : kMostEver);
}

// The program found for the check's words, when the system would start it: else the
// system's reason in check.reason.
void CheckStartable(CommandCheck& check) {
  if (!StartableFormat(check.program))
    check.reason = std::strerror(ENOEXEC);
  else if (!FitsArgumentLimit(check.words))
    check.reason = std::strerror(E2BIG);
}

}  // namespace

// A path as a process started in folder sees it.
std::string InFolder(const std::string& path, const std::string& folder) {
  if (path.starts_with('/') || folder.empty()) return path;
  return folder + (folder.ends_with('/') ? "" : "/") + path;
}

CommandCheck CheckCommand(const std::string& commandLine, const std::string& programDir) {
  CommandCheck check;
  if (!CommandWords(commandLine, check.words, check.reason)) {
    check.words.clear();
    return check;
  }
  const std::string& name = check.words.front();
  // As posix_spawnp searches: a name with a '/' is taken as it is, any other is looked for
  // in every PATH folder (an empty entry is the current folder); one that is there but
  // cannot be run is "Permission denied" when no later folder has a runnable one.
  if (name.find('/') != std::string::npos) {
    if (const std::string program = InFolder(name, programDir); Executable(program)) {
      check.program = program;
      CheckStartable(check);
    } else {
      check.reason = std::strerror(errno);
    }
    return check;
  }
  const char* pathVariable = std::getenv("PATH");
  const std::string path = pathVariable ? pathVariable : "/bin:/usr/bin";
  int error = ENOENT;
  for (size_t start = 0;;) {
    const size_t end = path.find(':', start);
    std::string folder = path.substr(start, end == std::string::npos ? end : end - start);
    const std::string candidate = InFolder((folder.empty() ? "." : folder) + "/" + name, programDir);
    if (Executable(candidate)) {
      check.program = candidate;
      CheckStartable(check);
      return check;
    }
    if (errno == EACCES) error = EACCES;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  check.reason = std::strerror(error);
  return check;
}

bool StartCommand(const std::string& commandLine, const std::string& workingDir,
                  std::string& reason, int64_t* startedPid) {
  ReapStartedCommands();
  std::vector<std::string> words;
  if (!CommandWords(commandLine, words, reason)) return false;
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
  // Descriptors the scheduler itself was started with are not the command's to use.
  posix_spawn_file_actions_addclosefrom_np(&files, 3);
  // A relative program name or PATH folder is found from here, as the status command
  // finds it.
  if (!workingDir.empty()) posix_spawn_file_actions_addchdir_np(&files, workingDir.c_str());

  // The command gets no blocked signals and every signal at its default, the ones the
  // scheduler ignores or waits for included.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigfillset(&defaults);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = 0;
  const int error = posix_spawnp(&pid, argv[0], &files, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&files);
  if (error != 0) {
    reason = std::strerror(error);
    return false;
  }
  StartedCommands().running.push_back(pid);
  if (startedPid) *startedPid = pid;
  return true;
}

void ReapStartedCommands() {
  Commands& commands = StartedCommands();
  std::erase_if(commands.running, [&commands](pid_t pid) {
    int status;
    pid_t result;
    do {
      result = waitpid(pid, &status, WNOHANG);
    } while (result < 0 && errno == EINTR);
    if (result == pid) {
      CommandEnd end;
      end.pid = pid;
      end.signalled = WIFSIGNALED(status);
      end.code = end.signalled ? WTERMSIG(status) : WEXITSTATUS(status);
      commands.ended.push_back(end);
    }
    return result == pid || (result < 0 && errno == ECHILD);
  });
}

std::vector<CommandEnd> TakeEndedCommands() {
  std::vector<CommandEnd> ended;
  ended.swap(StartedCommands().ended);
  return ended;
}

bool StartedCommandsPending() {
  const Commands& commands = StartedCommands();
  return !commands.running.empty() || !commands.ended.empty();
}

}  // namespace platform
