// Files and folders held open on Linux with the folders above them, to ask again who may
// change them.
#include "platform/HeldPath.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "platform/posix/Ownership.h"

namespace platform {
namespace {

// Why another user may change the held file or folder; its access list is read through
// the descriptor's entry in /proc (procPath), which leads to what is held.
std::string OthersMayWriteHeld(int fd, const std::string& procPath) {
  struct stat st;
  if (fstat(fd, &st) != 0) return std::string();
  return OthersMayWrite(st, -1, procPath.c_str());
}

}  // namespace

HeldPath::HeldPath(const std::string& path) : path_(path) {
  std::string written = path;
  while (written.size() > 1 && written.back() == '/') written.pop_back();
  std::vector<std::string> walks{written};
  if (char* resolved = realpath(written.c_str(), nullptr)) {
    if (written != resolved) walks.push_back(resolved);
    free(resolved);
  }
  // Each level once, in the order OthersMayReplace names them: the path as written upwards,
  // then the path its links lead to.
  std::vector<std::pair<dev_t, ino_t>> seen;
  for (const std::string& walk : walks) {
    for (std::string at = walk;;) {
      const std::string shown = at.empty() ? "/" : at;
      const int fd = open(shown.c_str(), O_PATH | O_CLOEXEC);
      struct stat st;
      if (fd >= 0 && fstat(fd, &st) == 0 &&
          std::find(seen.begin(), seen.end(), std::pair(st.st_dev, st.st_ino)) == seen.end()) {
        if (levels_.empty() && at == written) itself_ = true;
        seen.emplace_back(st.st_dev, st.st_ino);
        levels_.push_back({shown, fd, "/proc/self/fd/" + std::to_string(fd)});
      } else if (fd >= 0) {
        close(fd);
      }
      const size_t slash = at.find_last_of('/');
      if (at.empty() || slash == std::string::npos) break;
      at.resize(slash);
    }
  }
}

HeldPath::~HeldPath() {
  for (const Level& level : levels_) close(level.fd);
}

std::string HeldPath::OthersMayWrite() const {
  return itself_ ? OthersMayWriteHeld(levels_.front().fd, levels_.front().procPath) : std::string();
}

std::string HeldPath::OthersMayReplace() const {
  for (const Level& level : levels_)
    if (std::string why = OthersMayWriteHeld(level.fd, level.procPath); !why.empty())
      return level.shown + ": " + why;
  return std::string();
}

}  // namespace platform
