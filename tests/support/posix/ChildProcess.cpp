// Child processes on Linux.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/SchedTestUtil.h"
#include "support/TestUser.h"

// Starts a program with fork and execv and applies the requested environment, output files, user
// and limits in the child before the program takes over. The constructor keeps the process id, and
// WaitForExit collects the exit status and sets ended_. From then on Stop and Kill send no signal,
// since the system may give the id to another process, and further waits answer from code_. The
// destructor kills a child that has not been waited for to its end.
std::string BuiltProgram(const std::string& relative) {
  return BuildDir() + PathDelim + relative;
}

void KillProcess(long long pid) {
  // kill() takes zero and negative ids as process groups, or as every process it may signal, so
  // only a positive id is passed on.
  if (pid > 0) kill(static_cast<pid_t>(pid), SIGKILL);
}

bool CanRunAsTestUser() {
  return TestsRunAsRoot();
}

void HandToTestUser(const std::vector<std::string>& folders) {
  if (!CanRunAsTestUser()) return;
  for (const std::string& folder : folders)
    if (struct stat st; stat(folder.c_str(), &st) != 0 || st.st_uid != TheTestUser().uid)
      GiveToTestUser(folder);
}

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           const Options& options) {
  std::vector<std::string> words{program};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  if (options.unprivileged) TheTestUser();  // looked up, or created, before the child needs it
  id_ = fork();
  // The parent leaves here with the child's id, or with -1 when fork failed, which Started()
  // reports as false.
  if (id_ != 0) return;
  for (const auto& [name, value] : options.env) setenv(name.c_str(), value.c_str(), 1);
  if (!options.outFile.empty()) {
    const int out = open(options.outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
  }
  if (!options.errFile.empty()) {
    const int err = open(options.errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(err, 2);
  }
  // Comes after the output files are opened, so they may lie where the test user cannot write.
  if (options.unprivileged && !BecomeTestUser()) _exit(126);
  if (options.memoryLimit > 0) {
    const rlimit limit{static_cast<rlim_t>(options.memoryLimit),
                       static_cast<rlim_t>(options.memoryLimit)};
    setrlimit(RLIMIT_AS, &limit);
  }
  if (options.fileSizeLimit > 0) {
    // As a shell's ulimit sets it: writing past the limit sends SIGXFSZ, which ends a
    // program that does not ignore it.
    const rlimit limit{static_cast<rlim_t>(options.fileSizeLimit),
                       static_cast<rlim_t>(options.fileSizeLimit)};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  execv(program.c_str(), argv.data());
  // Reached only when execv fails. _exit skips the exit handlers and the buffered output that the
  // child copied from the test process.
  _exit(127);
}

ChildProcess::~ChildProcess() {
  Kill();
}

bool ChildProcess::Started() const {
  return id_ > 0;
}

bool ChildProcess::WaitForExit(double seconds, int& code) {
  if (id_ <= 0) return false;
  if (!ended_) {
    const bool done = WaitUntil(seconds, [this] {
      int status;
      if (waitpid(id_, &status, WNOHANG) != id_) return false;
      // A child ended by a signal gets a code as a shell reports it: SIGKILL, number 9, gives 137.
      code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return true;
    });
    if (!done) return false;
    ended_ = true;
  }
  code = code_;
  return true;
}

void ChildProcess::Stop() {
  if (id_ > 0 && !ended_) kill(id_, SIGTERM);
}

void ChildProcess::LogOff() {
  Stop();
  int code;
  if (!WaitForExit(30, code)) Kill();
}

void ChildProcess::Kill() {
  if (id_ <= 0 || ended_) return;
  kill(id_, SIGKILL);
  int code;
  WaitForExit(10, code);
}
