// The error log's file operations on Linux.
#include "platform/LogFile.h"

#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/Files.h"

namespace platform {
namespace {

// How often, and how far apart, the log's lock is tried before the line goes in without it.
constexpr int kLockAttempts = 10;
constexpr auto kLockPause = std::chrono::milliseconds(5);

}  // namespace

std::string FallbackLogPath() {
  std::string state;
  if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg && *xdg == '/') {
    state = xdg;
  } else {
    const char* home = std::getenv("HOME");
    state = std::string(home ? home : "") + "/.local/state";
  }
  return state + "/orvane-scheduler/log.txt";
}

bool AppendToLog(const std::string& path, std::string_view bytes, bool fallback) {
  if (fallback) {
    // Create the missing folders of the path, private to the user.
    for (size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1))
      mkdir(path.substr(0, slash).c_str(), 0700);
  }
  OwnFileOptions options;
  options.use = OwnFileOptions::kAppend;
  options.create = true;
  options.newMode = 0600;
  OwnFile log(path, options);
  if (!log.IsOpen()) return false;
  // The lock keeps the lines of several writers apart; one that holds it for longer than a
  // moment does not hold up the report, which an appending write puts at the end anyway.
  for (int attempt = 1; attempt <= kLockAttempts; ++attempt) {
    if (flock(log.Descriptor(), LOCK_EX | LOCK_NB) == 0) break;
    if (errno != EWOULDBLOCK && errno != EINTR) break;
    if (attempt < kLockAttempts) std::this_thread::sleep_for(kLockPause);
  }
  // A line that cannot be written whole (a full disk, an I/O error) is the caller's to put
  // elsewhere, as one whose log cannot be opened.
  return log.Append(bytes);
}

}  // namespace platform
