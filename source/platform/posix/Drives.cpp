// Drives on Linux: the mounted file systems that hold real storage. The mount point is
// the drive; network file systems are network drives; optical and removable media come
// from the block device's properties; the label from /dev/disk/by-label.
#include "platform/Drives.h"

#include <dirent.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cctype>

#include "platform/Files.h"
#include "platform/posix/MountTable.h"

namespace platform {
namespace {

bool IsHex(char c) {
  return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

// udev writes the unsafe characters of a label as '\x' and two hexadecimal digits.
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

// The block device behind a mount: its device file's number (btrfs and others show an
// anonymous number in the mount table), else the number the table gives.
dev_t DeviceOf(const StorageMount& mount) {
  struct stat st;
  if (mount.source.rfind("/dev/", 0) == 0 && stat(mount.source.c_str(), &st) == 0 &&
      S_ISBLK(st.st_mode))
    return st.st_rdev;
  return makedev(mount.major, mount.minor);
}

std::string ReadLine(const std::string& path) {
  std::string text;
  if (!ReadWholeFile(path, text)) return std::string();
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// The kind of a block device: a CD or DVD drive (sr*), removable media (a partition asks
// its disk), or a fixed disk.
int DeviceType(dev_t device) {
  const std::string link =
      "/sys/dev/block/" + std::to_string(major(device)) + ":" + std::to_string(minor(device));
  char resolved[PATH_MAX];
  if (realpath(link.c_str(), resolved) == nullptr) return kDriveFixed;
  std::string dir = resolved;
  if (dir.compare(dir.rfind('/') + 1, 2, "sr") == 0) return kDriveCdrom;
  if (!FileExists(dir + "/removable")) dir.resize(dir.rfind('/'));
  return ReadLine(dir + "/removable") == "1" ? kDriveRemovable : kDriveFixed;
}

std::string LabelOf(dev_t device) {
  const std::string byLabel = "/dev/disk/by-label/";
  DIR* dir = opendir(byLabel.c_str());
  if (dir == nullptr) return std::string();
  std::string label;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    struct stat st;
    if (stat((byLabel + entry->d_name).c_str(), &st) == 0 && S_ISBLK(st.st_mode) &&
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
    std::string table;
    ReadWholeFile("/proc/self/mountinfo", table);
    mounts_ = StorageMounts(table);
    std::vector<std::string> drives;
    for (const StorageMount& m : mounts_) drives.push_back(m.point);
    return drives;
  }

  int DriveType(const std::string& drive) override {
    const StorageMount* m = Find(drive);
    if (m == nullptr) return kDriveNoRootDir;
    if (m->network) return kDriveRemote;
    if (m->type == "iso9660" || m->type == "udf") return kDriveCdrom;
    return DeviceType(DeviceOf(*m));
  }

  bool VolumeInformation(const std::string& drive, std::string& label,
                         std::string& fileSystem) override {
    const StorageMount* m = Find(drive);
    label.clear();
    fileSystem.clear();
    if (m == nullptr) return false;
    if (!m->network) label = LabelOf(DeviceOf(*m));
    fileSystem = m->type;
    return true;
  }

 private:
  // The mount of a drive as the last Drives() read them.
  const StorageMount* Find(const std::string& drive) {
    if (mounts_.empty()) Drives();
    for (const StorageMount& m : mounts_)
      if (m.point == drive) return &m;
    return nullptr;
  }

  std::vector<StorageMount> mounts_;
};

}  // namespace

DriveQueries& SystemDriveQueries() {
  static LinuxDrives drives;
  return drives;
}

}  // namespace platform
