// Drives on Linux: the mounted file systems that hold real storage, from the mount table;
// the mount point is the drive, its kind comes from the block device or the file-system
// type, its label from /dev/disk/by-label.
#include "platform/Drives.h"

#include <dirent.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <set>
#include <string_view>

#include "platform/Files.h"

namespace platform {
namespace {

const std::set<std::string_view> kNetworkTypes = {
    "nfs",        "nfs4",  "cifs",  "smb3",        "smbfs",
    "ncpfs",      "afs",   "ceph",  "glusterfs",   "fuse.glusterfs",
    "fuse.sshfs", "sshfs", "davfs", "fuse.davfs2", "fuse.rclone"};
const std::set<std::string_view> kOpticalTypes = {"iso9660", "udf"};

struct Mount {
  std::string point;
  std::string type;
  std::string source;
  dev_t device = 0;  // the block device behind the mount, or the mount table's number
};

bool IsOctal(char c) {
  return c >= '0' && c <= '7';
}
bool IsHex(char c) {
  return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

// Mount table fields write blank, tab, newline and backslash as \ and three octal digits.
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

// udev writes unsafe characters of labels as \x and two hexadecimal digits.
std::string UnescapeHex(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' && IsHex(text[i + 2]) &&
        IsHex(text[i + 3])) {
      out += static_cast<char>(std::stoi(std::string(text.substr(i + 2, 2)), nullptr, 16));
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

// A mount that holds real storage: a network file system, or a file system on a block
// device mounted from its root (not a bind mount of a part of it, btrfs subvolumes aside).
bool ParseMount(std::string_view line, Mount& mount) {
  const std::vector<std::string_view> f = Fields(line);
  size_t dash = 6;
  while (dash < f.size() && f[dash] != "-") ++dash;
  if (f.size() < 5 || dash + 2 >= f.size()) return false;
  const std::string_view root = f[3];
  mount.point = UnescapeOctal(f[4]);
  mount.type = std::string(f[dash + 1]);
  mount.source = UnescapeOctal(f[dash + 2]);
  unsigned major = 0, minor = 0;
  if (std::sscanf(std::string(f[2]).c_str(), "%u:%u", &major, &minor) != 2) return false;
  mount.device = makedev(major, minor);
  if (kNetworkTypes.count(mount.type)) return true;
  const bool onDevice = mount.source.rfind("/dev/", 0) == 0 || mount.type == "zfs";
  if (!onDevice || mount.type == "squashfs") return false;
  if (root != "/" && mount.type != "btrfs") return false;
  struct stat st;
  if (mount.source.rfind("/dev/", 0) == 0 && stat(mount.source.c_str(), &st) == 0 &&
      S_ISBLK(st.st_mode))
    mount.device = st.st_rdev;
  return true;
}

std::string ReadTrimmed(const std::string& path) {
  std::string text;
  if (!ReadWholeFile(path, text)) return std::string();
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// True when the block device reports removable media; a partition asks its disk.
bool IsRemovableDevice(dev_t device, bool& optical) {
  const std::string link =
      "/sys/dev/block/" + std::to_string(major(device)) + ":" + std::to_string(minor(device));
  char resolved[PATH_MAX];
  if (realpath(link.c_str(), resolved) == nullptr) return false;
  std::string dir = resolved;
  const std::string name = dir.substr(dir.rfind('/') + 1);
  optical = name.rfind("sr", 0) == 0;
  if (!FileExists(dir + "/removable")) dir = dir.substr(0, dir.rfind('/'));
  return ReadTrimmed(dir + "/removable") == "1";
}

std::string LabelOf(dev_t device) {
  const char* kByLabel = "/dev/disk/by-label/";
  DIR* dir = opendir(kByLabel);
  if (dir == nullptr) return std::string();
  std::string label;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    struct stat st;
    if (stat((std::string(kByLabel) + entry->d_name).c_str(), &st) == 0 && S_ISBLK(st.st_mode) &&
        st.st_rdev == device) {
      label = UnescapeHex(entry->d_name);
      break;
    }
  }
  closedir(dir);
  return label;
}

class LinuxDrives : public DriveQueries {
 public:
  std::vector<std::string> Drives() override {
    mounts_.clear();
    std::string table;
    ReadWholeFile("/proc/self/mountinfo", table);
    size_t start = 0;
    while (start < table.size()) {
      size_t end = table.find('\n', start);
      if (end == std::string::npos) end = table.size();
      Mount mount;
      if (ParseMount(std::string_view(table).substr(start, end - start), mount)) {
        // A later mount on the same point hides the earlier one.
        std::erase_if(mounts_, [&](const Mount& m) { return m.point == mount.point; });
        mounts_.push_back(std::move(mount));
      }
      start = end + 1;
    }
    std::sort(mounts_.begin(), mounts_.end(),
              [](const Mount& a, const Mount& b) { return a.point < b.point; });
    std::vector<std::string> drives;
    for (const Mount& m : mounts_) drives.push_back(m.point);
    return drives;
  }

  int DriveType(const std::string& drive) override {
    const Mount* m = Find(drive);
    if (m == nullptr) return kDriveNoRootDir;
    if (kNetworkTypes.count(m->type)) return kDriveRemote;
    bool optical = false;
    const bool removable = IsRemovableDevice(m->device, optical);
    if (optical || kOpticalTypes.count(m->type)) return kDriveCdrom;
    return removable ? kDriveRemovable : kDriveFixed;
  }

  bool VolumeInformation(const std::string& drive, std::string& label,
                         std::string& fileSystem) override {
    const Mount* m = Find(drive);
    label.clear();
    fileSystem.clear();
    if (m == nullptr) return false;
    if (!kNetworkTypes.count(m->type)) label = LabelOf(m->device);
    fileSystem = m->type;
    return true;
  }

 private:
  const Mount* Find(const std::string& drive) {
    if (mounts_.empty()) Drives();
    for (const Mount& m : mounts_)
      if (m.point == drive) return &m;
    return nullptr;
  }

  std::vector<Mount> mounts_;
};

}  // namespace

DriveQueries& SystemDriveQueries() {
  static LinuxDrives drives;
  return drives;
}

}  // namespace platform
