// A file or folder held open with the folders above it, so that whether another user could
// change or replace it can be asked again, as often as needed, at little cost.
#pragma once

#include <string>
#include <vector>

namespace platform {

// Holds the file or folder at `path` and every folder above it, along the path as written
// and along the path its links lead to: what OthersMayReplace looks at. What is held stays
// what was found when it was held; the questions look at it as it is now. Linux holds
// each one open (O_PATH), so that a question costs one fstat a level, and an access list
// is read only where the group may write. Windows holds the path and asks by it.
class HeldPath {
 public:
  explicit HeldPath(const std::string& path);
  ~HeldPath();
  HeldPath(const HeldPath&) = delete;
  HeldPath& operator=(const HeldPath&) = delete;

  const std::string& Path() const { return path_; }
  // OthersMayWrite of the file or folder itself: empty when no user other than its owner,
  // this one and root may change it, or when it was not there.
  std::string OthersMayWrite() const;
  // OthersMayReplace of it: the first of it and the folders above that another user may
  // change, named with the reason ("/tmp: other users can write to it"); empty when none.
  std::string OthersMayReplace() const;

 private:
  std::string path_;
#ifndef _WIN32
  struct Level {
    std::string shown;     // the path, as OthersMayReplace names it
    int fd;                // held O_PATH
    std::string procPath;  // its entry in /proc, through which its access list is read
  };
  std::vector<Level> levels_;  // the file or folder itself first, when it was there
  bool itself_ = false;        // levels_ begins with the file or folder itself
#endif
};

}  // namespace platform
