// Reading the Linux mount table for the mounts that hold real storage.
#include "platform/posix/MountTable.h"

#include <algorithm>
#include <cstdio>
#include <set>

namespace platform {
namespace {

const std::set<std::string_view> kNetworkTypes = {
    "nfs",        "nfs4",  "cifs",  "smb3",        "smbfs",
    "ncpfs",      "afs",   "ceph",  "glusterfs",   "fuse.glusterfs",
    "fuse.sshfs", "sshfs", "davfs", "fuse.davfs2", "fuse.rclone"};

bool IsOctal(char c) {
  return c >= '0' && c <= '7';
}

// The table writes blank, tab, newline and backslash as '\' and three octal digits.
std::string UnescapeOctal(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 3 < text.size() && IsOctal(text[i + 1]) && IsOctal(text[i + 2]) &&
        IsOctal(text[i + 3])) {
      out += static_cast<char>((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 +
                               (text[i + 3] - '0'));
      i += 3;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  while (start < line.size()) {
    size_t end = line.find(' ', start);
    if (end == std::string_view::npos) end = line.size();
    if (end > start) fields.push_back(line.substr(start, end - start));
    start = end + 1;
  }
  return fields;
}

// One line: ID PARENT MAJOR:MINOR ROOT POINT OPTIONS [OPTIONAL...] - TYPE SOURCE SUPER.
bool ParseStorageMount(std::string_view line, StorageMount& mount) {
  const std::vector<std::string_view> f = Fields(line);
  size_t dash = 6;
  while (dash < f.size() && f[dash] != "-") ++dash;
  if (dash + 2 >= f.size()) return false;
  if (std::sscanf(std::string(f[2]).c_str(), "%u:%u", &mount.major, &mount.minor) != 2)
    return false;
  mount.point = UnescapeOctal(f[4]);
  mount.type = std::string(f[dash + 1]);
  mount.source = UnescapeOctal(f[dash + 2]);
  mount.network = kNetworkTypes.count(mount.type) > 0;
  if (mount.network) return true;
  const bool onDevice = mount.source.rfind("/dev/", 0) == 0 || mount.type == "zfs";
  if (!onDevice || mount.type == "squashfs") return false;
  // A bind mount shows a part of a file system that is listed where it is mounted whole.
  return f[3] == "/" || mount.type == "btrfs";
}

}  // namespace

std::vector<StorageMount> StorageMounts(std::string_view mountinfo) {
  std::vector<StorageMount> mounts;
  size_t start = 0;
  while (start < mountinfo.size()) {
    size_t end = mountinfo.find('\n', start);
    if (end == std::string_view::npos) end = mountinfo.size();
    StorageMount mount;
    if (ParseStorageMount(mountinfo.substr(start, end - start), mount)) {
      std::erase_if(mounts, [&](const StorageMount& m) { return m.point == mount.point; });
      mounts.push_back(std::move(mount));
    }
    start = end + 1;
  }
  std::sort(mounts.begin(), mounts.end(),
            [](const StorageMount& a, const StorageMount& b) { return a.point < b.point; });
  return mounts;
}

}  // namespace platform
