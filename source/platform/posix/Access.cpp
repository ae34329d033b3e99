// Write access by other users, from a file's owner, group and permission bits.
#include "platform/Access.h"

#include <sys/stat.h>

#include "platform/posix/Ownership.h"

namespace platform {

std::string OthersMayWrite(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return std::string();
  return OthersMayWrite(st);
}

}  // namespace platform
