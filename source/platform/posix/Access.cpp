// Write access by other users, from a file's owner and permission bits.
#include "platform/Access.h"

#include <sys/stat.h>
#include <unistd.h>

namespace platform {

bool OthersMayWrite(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  if (st.st_mode & (S_IWGRP | S_IWOTH)) return true;
  return st.st_uid != geteuid() && st.st_uid != 0;
}

}  // namespace platform
