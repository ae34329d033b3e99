// The values of the Sched_main unit that the other units read: the application's title, the
// program name, and the stop signal and running totals of the folder walk. This header
// includes nothing else of the unit, so the listing and paths units depend on it alone.
#pragma once

#include <cstdint>
#include <string>

// The application title, also the caption of every report and the autostart value's name.
inline constexpr char kAppTitle[] = "Orvane Scheduler";

// The program name the program directory rule compares with; empty in this system.
extern std::string ProgramName;

// Shared with the folder walk: a non-zero SizeStop or a change of SizeGeneration stops a
// walk; the two totals grow with every size query that may walk.
extern int32_t SizeStop;
extern int32_t SizeGeneration;
extern int32_t SizeFileTotal;
extern double SizeByteTotal;
