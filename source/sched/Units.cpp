// The fixed start-up and shutdown order of the units. Nothing relies on the order of
// static initialisation between files: the process entry calls these first and last.
#include "sched/Units.h"

#include "directory/Directory.h"
#include "error_handler/Error_handler.h"
#include "paths/Paths.h"
#include "sched/Sched_main.h"
#include "rtl/DateTime.h"

void InitializeUnits() {
  LoadLowerCaseTable();
  LoadRegionalSettings();
  InitializeErrorHandler();
  InitializePaths();
  InitializeDirectory();
  InitializeSchedMain();
}

void FinalizeUnits() {
  FinalizeSchedMain();
  FinalizeDirectory();
  FinalizePaths();
  FinalizeErrorHandler();
}
