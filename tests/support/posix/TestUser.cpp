// The tests' own unprivileged user on Linux, and children that run as it.
#include "support/TestUser.h"

#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/acl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace {

// Finds or creates the unprivileged user and runs code in forked children, as that user where
// asked. RunAsTestUser settles the user before the fork, then hands RunInChild a body that first
// drops privileges through BecomeTestUser. The child sends its answer through a pipe; the parent
// reads until the pipe closes or the time is up, then collects the child. When the tests do not
// run as root, the test user is the current one, and handing over files and dropping privileges do
// nothing.
constexpr char kTestUserName[] = "ovsched-test";

bool LookUp(const char* name, TestUser& user) {
  const passwd* entry = getpwnam(name);
  if (!entry) return false;
  // The entry lies in storage that the next lookup may overwrite, so its values are copied out.
  user = {entry->pw_name, entry->pw_uid, entry->pw_gid};
  return true;
}

TestUser MakeTestUser() {
  TestUser user;
  if (geteuid() != 0) {
    const passwd* self = getpwuid(geteuid());
    return {self ? self->pw_name : "", geteuid(), getegid()};
  }
  // Test programs run side by side may both find it missing: one creates it, and the
  // other's useradd fails while the first holds the user database, or finds it there.
  for (int attempt = 0; attempt < 50; ++attempt) {
    if (LookUp(kTestUserName, user)) return user;
    const std::string command = std::string("useradd --system --user-group --no-create-home ") +
                                "--home-dir /nonexistent --shell /usr/sbin/nologin " +
                                kTestUserName + " >/dev/null 2>&1";
    // Fifty attempts with a pause of 100 ms after each failure give another test program about 5
    // seconds to finish creating the user.
    if (std::system(command.c_str()) != 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (LookUp(kTestUserName, user)) return user;
  throw std::runtime_error("cannot create the test user " + std::string(kTestUserName));
}

}  // namespace

const TestUser& TheTestUser() {
  static const TestUser user = MakeTestUser();
  return user;
}

bool TestsRunAsRoot() {
  return geteuid() == 0;
}

void GiveToTestUser(const std::string& path) {
  if (!TestsRunAsRoot()) return;
  if (lchown(path.c_str(), TheTestUser().uid, TheTestUser().gid) != 0)
    throw std::runtime_error("cannot hand " + path + " to the test user");
}

void SetAccessList(const std::string& path, const std::string& text) {
  acl_t acl = acl_from_text(text.c_str());
  const bool set = acl && acl_set_file(path.c_str(), ACL_TYPE_ACCESS, acl) == 0;
  if (acl) acl_free(acl);
  if (!set) throw std::runtime_error("cannot give " + path + " the access list " + text);
}

bool BecomeTestUser() {
  if (!TestsRunAsRoot()) return true;
  const TestUser& user = TheTestUser();
  // The order matters: the groups can be changed only while the process is still root, so setuid
  // comes last. setgroups also drops the supplementary groups inherited from root.
  return setgroups(1, &user.gid) == 0 && setgid(user.gid) == 0 && setuid(user.uid) == 0;
}

std::string RunAsTestUser(const std::function<std::string()>& body, double seconds) {
  TheTestUser();  // looked up before the child needs it
  return RunInChild([&body] { return BecomeTestUser() ? body() : "cannot become the test user"; },
                    seconds);
}

std::string RunInChild(const std::function<std::string()>& body, double seconds) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return "failed";
  // Output still buffered here would be copied into the child and could appear twice.
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    close(pipeEnds[0]);
    std::string answer = body();
    // write may take only part of the answer, so the loop goes on from the bytes already sent.
    for (size_t done = 0; done < answer.size();) {
      const ssize_t n = write(pipeEnds[1], answer.data() + done, answer.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    _exit(0);
  }
  // While the parent held this end open, read would never report the end of the pipe.
  close(pipeEnds[1]);
  if (child < 0) {
    close(pipeEnds[0]);
    return "failed";
  }
  std::string answer;
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  bool ended = false;
  while (!ended) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd wait{pipeEnds[0], POLLIN, 0};
    // Both a timeout and an interrupted call come back to the top of the loop, where the time left
    // is worked out again.
    if (poll(&wait, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[4096];
    const ssize_t n = read(pipeEnds[0], buffer, sizeof buffer);
    if (n > 0)
      answer.append(buffer, static_cast<size_t>(n));
    else
      ended = true;
  }
  close(pipeEnds[0]);
  // Must come before waitpid, which would otherwise wait for a hung child without limit.
  if (!ended) kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  if (!ended) return "hung";
  // A child that crashes also closes the pipe, so its exit status decides whether the text read is
  // a whole answer.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? answer : "failed";
}
