// Write access by other users, from a file's owner, group, permission bits and access list.
#include "platform/Access.h"

#include <sys/stat.h>

#include "platform/HeldPath.h"
#include "platform/posix/Ownership.h"

namespace platform {

std::string OthersMayWrite(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return std::string();
  return OthersMayWrite(st, -1, path.c_str());
}

std::string OthersMayReplace(const std::string& path) {
  return HeldPath(path).OthersMayReplace();
}

}  // namespace platform
