// Write access by other users, from a file's owner, group and permission bits.
#include "platform/Access.h"

#include <sys/stat.h>

#include <cstdlib>

#include "platform/posix/Ownership.h"

namespace platform {

std::string OthersMayWrite(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return std::string();
  return OthersMayWrite(st);
}

namespace {

// The first of the path and the folders above it, in that order, that other users may
// change, with the reason; empty when none.
std::string FirstChangeable(std::string path) {
  for (;;) {
    const std::string shown = path.empty() ? "/" : path;
    struct stat st;
    if (stat(shown.c_str(), &st) == 0)
      if (std::string why = OthersMayWrite(st); !why.empty()) return shown + ": " + why;
    const size_t slash = path.find_last_of('/');
    if (path.empty() || slash == std::string::npos) return std::string();
    path.resize(slash);
  }
}

}  // namespace

std::string OthersMayReplace(const std::string& path) {
  if (std::string why = FirstChangeable(path); !why.empty()) return why;
  char* resolved = realpath(path.c_str(), nullptr);
  if (!resolved) return std::string();
  const std::string real = resolved;
  free(resolved);
  return real == path ? std::string() : FirstChangeable(real);
}

}  // namespace platform
