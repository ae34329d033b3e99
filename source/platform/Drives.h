// The machine's drives: which there are, of what type, and what their volumes report.
#pragma once

#include <string>
#include <vector>

namespace platform {

// Drive types, with the codes GetDriveTypeA gives them.
inline constexpr int kDriveUnknown = 0;
inline constexpr int kDriveNoRootDir = 1;
inline constexpr int kDriveRemovable = 2;
inline constexpr int kDriveFixed = 3;
inline constexpr int kDriveRemote = 4;
inline constexpr int kDriveCdrom = 5;
inline constexpr int kDriveRamdisk = 6;

// The three drive queries a drive listing makes, one call each, so that a test can stand
// in a machine with drives of its own.
class DriveQueries {
 public:
  virtual ~DriveQueries() = default;
  // The drive texts in listing order. Windows: "A:" to "Z:" by the logical-drive mask.
  // Linux: the mount points of the file systems that hold real storage (block devices and
  // network file systems), sorted.
  virtual std::vector<std::string> Drives() = 0;
  // One of the kDrive codes.
  virtual int DriveType(const std::string& drive) = 0;
  // The volume's label and file-system name; false, with both empty, when the volume
  // answers nothing (no medium, for example).
  virtual bool VolumeInformation(const std::string& drive, std::string& label,
                                 std::string& fileSystem) = 0;
};

// The system's own drive queries.
DriveQueries& SystemDriveQueries();

}  // namespace platform
