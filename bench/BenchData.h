// Inputs of the benchmarks, generated with a fixed seed under the build folder.
#pragma once

#include <string>
#include <vector>

// The folder that holds the generated inputs (build/bench-data), with a trailing '/'.
std::string BenchDataDir();

// A tree of `files` files in `folders` folders under BenchDataDir() + name; made once.
std::string MakeTree(const std::string& name, int folders, int files);

// A folder of `files` files under BenchDataDir() + name; made once.
std::string MakeFlatFolder(const std::string& name, int files);

// Realistic paths of a desktop machine, one in a hundred of them skipped by the defaults.
std::vector<std::string> MakeSkipTestPaths(int count);

// Entry records as a folder listing writes them.
std::vector<std::string> MakeEntryRecords(int count);

// A program folder with `jobs` scheduled job files (25 lines each, none due at the clock
// the benchmarks use) and, when unscheduled > 0, that many more that are not scheduled.
std::string MakeProgramFolder(const std::string& name, int jobs, int unscheduled = 0);
