// The Linux mount table, read for the mounts that hold real storage.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct StorageMount {
  std::string point;   // the mount point
  std::string type;    // the file-system type
  std::string source;  // the device file, or the server's share
  unsigned major = 0;  // the device number the mount table gives
  unsigned minor = 0;
  bool network = false;
};

// The mounts of a /proc/self/mountinfo text that hold real storage: network file systems,
// and file systems on a block device mounted from their root (btrfs subvolumes too), but
// no read-only images (squashfs). A later mount on the same point hides an earlier one.
// Sorted by mount point.
std::vector<StorageMount> StorageMounts(std::string_view mountinfo);

}  // namespace platform
