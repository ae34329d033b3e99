// Drives on Windows: GetLogicalDrives, GetDriveTypeA, GetVolumeInformationA.
#include "platform/Drives.h"

#include <windows.h>

namespace platform {
namespace {

// Answers drive questions straight from Windows on each call and keeps nothing between calls.
// Callers reach the one shared object through SystemDriveQueries, typed as the DriveQueries
// interface.
class WindowsDrives : public DriveQueries {
 public:
  std::vector<std::string> Drives() override {
    std::vector<std::string> drives;
    const DWORD mask = GetLogicalDrives();
    // Bit n stands for the letter n places after A, so a mask of 0x0C gives "C:" and "D:".
    for (int n = 0; n <= 29; ++n)
      if (mask & (DWORD{1} << n)) drives.push_back({static_cast<char>('A' + n), ':'});
    return drives;
  }

  int DriveType(const std::string& drive) override {
    return static_cast<int>(GetDriveTypeA(drive.c_str()));
  }

  bool VolumeInformation(const std::string& drive, std::string& label,
                         std::string& fileSystem) override {
    char volumeName[256] = {};
    char systemName[256] = {};
    // The call wants a root with its backslash, so "C:" is asked as "C:\".
    const std::string root = drive + "\\";
    const BOOL ok = GetVolumeInformationA(root.c_str(), volumeName, sizeof volumeName, nullptr,
                                          nullptr, nullptr, systemName, sizeof systemName);
    label = ok ? volumeName : "";
    fileSystem = ok ? systemName : "";
    return ok != 0;
  }
};

}  // namespace

DriveQueries& SystemDriveQueries() {
  static WindowsDrives drives;
  return drives;
}

}  // namespace platform
