// The Paths unit: where the scheduler's files are, resolved once at start-up, and the
// skip-path set that listings and folder walks consult.
#pragma once

#include <bitset>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "error_handler/Error_handler.h"
#include "rtl/Text.h"

// Resolved names: empty until ResolvePaths, constant afterwards (LogFileName excepted:
// LogError sets it to the fallback log while it is still empty). Folders end in PathDelim.
extern std::string WindowsDir;          // GetWindowsDir() + delimiter
extern std::string WindowsDrive;        // "C:" or "\\server\share"; empty on Linux
extern std::string ProgramDir;          // FindProgramDir()
extern std::string TempFilesDir;        // ProgramDir + "Temporary Files" + delimiter
extern std::string JobsDir;             // ProgramDir + "Backup Jobs" + delimiter
extern std::string JobExt;              // kJobExt
extern std::string RegExportFileName;   // WindowsDrive + "\ORVANE.REG"
extern std::string BackupAppMutexName;  // "QuckkyIpyds_3j44730z137"
// LogFileName (ProgramDir + "log.txt") is the error log's, declared with LogError.

// The extension of job files: the refresh takes a file whose extension is exactly this.
inline constexpr char kJobExt[] = ".ovj";

// Resolves every name above and builds the skip-path set. Runs once; later calls do nothing.
void ResolvePaths();

// The file name the program directory rule expects: "ovsched.exe" on Windows, "ovsched"
// on Linux; and what follows the program name in the other accepted name.
#ifdef _WIN32
inline constexpr std::string_view kExpectedExeName = "ovsched.exe";
inline constexpr std::string_view kExeSuffix = ".exe";
#else
inline constexpr std::string_view kExpectedExeName = "ovsched";
inline constexpr std::string_view kExeSuffix = "";
#endif

// Sets ProgramDir to programDir (ending in the delimiter) and the names that follow from
// it: TempFilesDir, JobsDir, JobExt, LogFileName, and BackupAppMutexName.
void SetProgramDirNames(const std::string& programDir);

// Why the scheduler does not run from the program folder, as its report says it; empty
// when it may. On Linux a program folder that users other than its owner and root may
// write could hold their job files and store, and one whose folder above they may change
// could be moved away and replaced by theirs: no job is started from it. Cheap to ask
// again for the same program folder (a look at the folders held open).
std::string ProgramDirFault();

// Whether two paths name the same file: the same file on disk, or, where they cannot be
// looked at, the same text (letter case aside on Windows).
bool SameFile(const std::string& a, const std::string& b);

// The folder of the running executable when it carries the expected name. Under another
// name ("pn:" is written to the error log): on Windows a folder on the Windows drive, on
// Linux the executable's own folder.
std::string FindProgramDir();

// The program directory rule for a given executable path and Windows directory; the
// delimiter '/' gives the Linux rule. The folder on the Windows drive is created when the
// rule is the running system's.
std::string ProgramDirFor(std::string_view exePath, std::string_view windowsDir,
                          char delim = PathDelim);

// The text through its last '\' or '/'; empty without one.
std::string FolderPart(std::string_view path);

// The drive of a path: "C:" for C:\x, "\\server\share" for a network path; else empty.
std::string DrivePart(std::string_view path, char delim = PathDelim);

// The system's Windows directory, without a trailing delimiter; empty on Linux.
std::string GetWindowsDir();

// Entries lower-cased and trimmed, with the suffix filter that answers most paths from their
// last two characters. The filter is kept by Add and Clear, so it always matches the entries.
class SkipPathSet {
 public:
  // Adds the entry lower-cased and trimmed; false when the set held it already.
  bool Add(std::string_view entry);
  bool Holds(std::string_view entry) const { return entries_.count(LowerCase(TrimView(entry))) != 0; }
  size_t Size() const { return entries_.size(); }
  void Clear();

  // True when the path, lower-cased and trimmed, or its text after any delimiter, is an
  // entry of the set.
  bool Skips(std::string_view path, char delim = PathDelim) const;

 private:
  std::unordered_set<std::string, TextHash, std::equal_to<>> entries_;
  // One flag per suffix code: the last byte of an entry as the high byte, the byte before it
  // (0 for a one-character entry) as the low byte. A path whose code no entry has is not
  // skipped, whatever else it holds.
  std::bitset<65536> suffixes_;
  // The lengths that entries have: a tail of any other length matches nothing, and a path
  // can only match in its last longest_ characters.
  std::vector<bool> lengths_;
  size_t longest_ = 0;
};

// The skip-path set built at start-up; IsSkippedPath reads it.
extern SkipPathSet SkipPaths;

// The entries every skip-path set holds, in their order, after the lines of the file.
std::vector<std::string> DefaultSkipPaths();

// The skip list's file in the program folder.
inline constexpr char kSkipPathsFileName[] = "skip_paths.txt";

// Reads "skip_paths.txt" in the program folder, appends the default entries it lacks and
// writes it back whole (a temporary file, then a rename) and returns the set. A file that cannot be read (also one
// that is not a regular file of the user's, or that others may write) gives the defaults
// alone and is left as it is, with its report in fault when given; one that cannot be
// written leaves the set built all the same. With rewriteFile false, or in a program
// folder the scheduler does not run from, the file is only read: a reader of the program
// folder builds the same set and changes nothing.
SkipPathSet BuildSkipPaths(bool rewriteFile = true, std::string* fault = nullptr);

// SkipPaths.Skips: the test that listings and folder walks apply to every entry they meet.
bool IsSkippedPath(std::string_view path, char delim = PathDelim);

// Unit start-up (ResolvePaths) and shutdown (releases the names).
void InitializePaths();
void FinalizePaths();
