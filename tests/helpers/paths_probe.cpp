// Test helper: resolves the program's names as the scheduler does at start-up, prints
// them, and shows that a second resolution changes nothing.
#include <cstdio>
#include <string>

#include "error_handler/Error_handler.h"
#include "paths/Paths.h"
#include "platform/Files.h"

int main() {
  LoadLowerCaseTable();
  InitializeErrorHandler();
  InitializePaths();

  const std::string names =
      "WindowsDir=" + WindowsDir + "\nWindowsDrive=" + WindowsDrive +
      "\nRegExportFileName=" + RegExportFileName + "\nProgramDir=" + ProgramDir +
      "\nTempFilesDir=" + TempFilesDir + "\nJobsDir=" + JobsDir + "\nJobExt=" + JobExt +
      "\nLogFileName=" + LogFileName + "\nBackupAppMutexName=" + BackupAppMutexName + "\n";
  std::fputs(names.c_str(), stdout);

  // A second resolution neither resolves again nor rewrites the skip list (the first
  // one's list is kept aside as skip_paths.first).
  const std::string skipFile = ProgramDir + "skip_paths.txt";
  std::rename(skipFile.c_str(), (ProgramDir + "skip_paths.first").c_str());
  ResolvePaths();
  const bool same = names == "WindowsDir=" + WindowsDir + "\nWindowsDrive=" + WindowsDrive +
                                 "\nRegExportFileName=" + RegExportFileName +
                                 "\nProgramDir=" + ProgramDir + "\nTempFilesDir=" + TempFilesDir +
                                 "\nJobsDir=" + JobsDir + "\nJobExt=" + JobExt +
                                 "\nLogFileName=" + LogFileName +
                                 "\nBackupAppMutexName=" + BackupAppMutexName + "\n";
  std::printf("second call: %s\n",
              same && !platform::FileExists(skipFile) ? "unchanged" : "CHANGED");
  FinalizePaths();
  FinalizeErrorHandler();
  return 0;
}
