// The Sched_main unit: the hidden main form with its scheduling pass, and the values the
// unit shares with the rest of the program.
#pragma once

#include <cstdint>
#include <string>

// The program name the program directory rule compares with; empty in this system.
extern std::string ProgramName;

// Shared with the folder walk: a non-zero SizeStop or a change of SizeGeneration stops a
// walk; the two totals grow with every size query that may walk.
extern int32_t SizeStop;
extern int32_t SizeGeneration;
extern int32_t SizeFileTotal;
extern double SizeByteTotal;

// Unit start-up (program name emptied, last-run store and scheduled-job list created)
// and shutdown (releases the program name; the two lists go with the process).
void InitializeSchedMain();
void FinalizeSchedMain();
