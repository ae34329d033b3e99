// Start-up and shutdown of the program's units, in a fixed order.
#pragma once

// Initialises Error_handler, Paths, Directory and Sched_main, in that order.
void InitializeUnits();
// Finalises them in the reverse order.
void FinalizeUnits();
