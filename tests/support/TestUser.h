// Linux: a user of the tests' own whom file permissions stop as they stop anyone but root,
// and code run as that user in a child process.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

// The user the permission cases run as: when the tests run as root, "ovsched-test" with
// a private group of its own (created once, with useradd); otherwise the user running
// the tests.
struct TestUser {
  std::string name;
  uid_t uid;
  gid_t gid;  // its primary group, which it alone belongs to when the tests created it
};
const TestUser& TheTestUser();

// True when the tests run as root, so that cases of files of other users can be laid out.
bool TestsRunAsRoot();

// Makes the test user the owner of the path (a link itself, not its target); does nothing
// unless the tests run as root.
void GiveToTestUser(const std::string& path);

// Gives the file or folder the POSIX access list written in its short text form
// ("u::rwx,g::r-x,o::r-x,u:65534:rwx,m::rwx"), as a user who owns it may; throws when it
// cannot be set.
void SetAccessList(const std::string& path, const std::string& text);

// Drops this process's privileges to the test user's; for a child process about to run
// code or a program as that user. False when that fails.
bool BecomeTestUser();

// Runs body in a child process and returns what body returned, or "hung" when it did not
// end within `seconds` (the child is then killed), or "failed" when it ended otherwise.
// For code that must not change the test process: lowered limits, another user.
std::string RunInChild(const std::function<std::string()>& body, double seconds = 20);

// Runs body in a child process as the test user and returns what body returned, or
// "hung" when it did not end within `seconds` (the child is then killed), or "failed"
// when it ended otherwise.
std::string RunAsTestUser(const std::function<std::string()>& body, double seconds = 20);
