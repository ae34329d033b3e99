// The Paths unit: the program's directories and names, resolved once at start-up.
#include "paths/Paths.h"

#include <filesystem>
#include <memory>

#include "error_handler/Error_handler.h"
#include "sched/SharedValues.h"
#include "platform/Access.h"
#include "platform/Files.h"
#include "platform/HeldPath.h"
#include "platform/Process.h"
#include "rtl/Text.h"

std::string WindowsDir;
std::string WindowsDrive;
std::string ProgramDir;
std::string TempFilesDir;
std::string JobsDir;
std::string JobExt;
std::string RegExportFileName;
std::string BackupAppMutexName;

namespace {
bool resolvePending = true;  // cleared by the first ResolvePaths
}  // namespace

void ResolvePaths() {
  if (!resolvePending) return;
  resolvePending = false;

  WindowsDir = GetWindowsDir() + PathDelim;
  WindowsDrive = DrivePart(WindowsDir);
  SetProgramDirNames(FindProgramDir());
  RegExportFileName = WindowsDrive + PathDelim + "ORVANE.REG";
  SkipPaths = BuildSkipPaths();
}

void SetProgramDirNames(const std::string& programDir) {
  ProgramDir = programDir;
  TempFilesDir = ProgramDir + "Temporary Files" + PathDelim;
  JobsDir = ProgramDir + "Backup Jobs" + PathDelim;
  JobExt = kJobExt;
  LogFileName = ProgramDir + "log.txt";
  BackupAppMutexName = "QuckkyIpyds_3j44730z137";
}

std::string ProgramDirFault() {
  // Asked at every pass: the folder and those above it are held from the first question
  // about this program folder on, so that asking again costs a look at each.
  static std::unique_ptr<platform::HeldPath> held;
  if (!held || held->Path() != ProgramDir) {
    held.reset();
    held = std::make_unique<platform::HeldPath>(ProgramDir);
  }
  const std::string fault = "The scheduler does not run from the program folder " + ProgramDir;
  if (const std::string others = held->OthersMayWrite(); !others.empty())
    return fault + ": " + others;
  // Whoever may change a folder above it could move it away and put their own in its place.
  if (const std::string above = held->OthersMayReplace(); !above.empty())
    return fault + ": another user could replace it (" + above + ")";
  return std::string();
}

std::string FindProgramDir() {
  return ProgramDirFor(platform::ExecutablePath(), GetWindowsDir());
}

std::string ProgramDirFor(std::string_view exePath, std::string_view windowsDir, char delim) {
  const std::string candidate = FolderPart(exePath);
  const std::string_view nameEnds = delim == '\\' ? "\\:" : std::string_view(&delim, 1);
  const size_t cut = exePath.find_last_of(nameEnds);
  const std::string file =
      LowerCase(cut == std::string_view::npos ? exePath : exePath.substr(cut + 1));
  if (file == LowerCase(ProgramName) + std::string(kExeSuffix) || file == kExpectedExeName)
    return candidate;

  LogError("pn:" + ProgramName);
  // Any other name on Linux, which has no Windows drive: the executable's own folder, so
  // that the root folder never becomes the program folder.
  if (delim == '/') return candidate;
  // Any other name on Windows: a folder named after the program on the Windows drive.
  std::string windows(windowsDir);
  std::string dir = DrivePart(windows + delim, delim);
  if (!dir.empty() && dir.back() != delim) dir += delim;
  dir += ProgramName;
  dir += delim;
  // Made on the system whose rule this is: the Windows rule asked elsewhere makes nothing.
  if (delim == PathDelim) platform::CreateDir(dir);
  return dir;
}

std::string FolderPart(std::string_view path) {
  const size_t cut = path.find_last_of("\\/");
  return cut == std::string_view::npos ? std::string() : std::string(path.substr(0, cut + 1));
}

std::string DrivePart(std::string_view path, char delim) {
  if (path.size() >= 2 && path[1] == ':') return std::string(path.substr(0, 2));
  if (path.size() >= 2 && path[0] == delim && path[1] == delim) {
    // \\server\share: up to the delimiter that follows the share name.
    const size_t server = path.find(delim, 2);
    if (server == std::string_view::npos) return std::string(path);
    const size_t share = path.find(delim, server + 1);
    return std::string(path.substr(0, share));
  }
  return std::string();
}

std::string GetWindowsDir() {
  return platform::WindowsDirectory();
}

void InitializePaths() {
  ResolvePaths();
}

void FinalizePaths() {
  for (std::string* name : {&WindowsDir, &WindowsDrive, &ProgramDir, &TempFilesDir, &JobsDir,
                            &JobExt, &LogFileName, &RegExportFileName, &BackupAppMutexName})
    name->clear();
  SkipPaths.Clear();
}

bool SameFile(const std::string& a, const std::string& b) {
  std::error_code error;
  if (std::filesystem::equivalent(a, b, error)) return true;
#ifdef _WIN32
  return SameText(a, b);
#else
  return a == b;
#endif
}
