// The Paths unit: where the scheduler's files are, resolved once at start-up, and the
// skip-path set that listings and folder walks consult.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>

#include "rtl/Text.h"

// Resolved names: empty until ResolvePaths, constant afterwards (LogFileName excepted:
// LogError sets it to the fallback log while it is still empty). Folders end in PathDelim.
extern std::string WindowsDir;          // GetWindowsDir() + delimiter
extern std::string WindowsDrive;        // "C:" or "\\server\share"; empty on Linux
extern std::string ProgramDir;          // FindProgramDir()
extern std::string TempFilesDir;        // ProgramDir + "Temporary Files" + delimiter
extern std::string JobsDir;             // ProgramDir + "Backup Jobs" + delimiter
extern std::string JobExt;              // ".ovj"
extern std::string LogFileName;         // ProgramDir + "log.txt"
extern std::string RegExportFileName;   // WindowsDrive + "\ORVANE.REG"
extern std::string BackupAppMutexName;  // "QuckkyIpyds_3j44730z137"

// Resolves every name above and builds the skip-path set. Runs once; later calls do nothing.
void ResolvePaths();

// The folder of the running executable when it carries the expected name, else a folder
// on the Windows drive (writing "pn:" to the error log).
std::string FindProgramDir();

// The text through its last '\' or '/'; empty without one.
std::string FolderPart(std::string_view path);

// The system's Windows directory, without a trailing delimiter; empty on Linux.
std::string GetWindowsDir();

// Reads "skip_paths.txt" in the program folder, adds the default entries it lacks, writes
// it back, and returns the set of entries lower-cased and trimmed.
std::unordered_set<std::string> BuildSkipPaths();

// True when the path, lower-cased and trimmed, or its text after any delimiter, is an
// entry of the skip-path set.
bool IsSkippedPath(std::string_view path);

// Unit start-up (ResolvePaths) and shutdown (releases the names).
void InitializePaths();
void FinalizePaths();
