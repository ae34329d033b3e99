// The baselines the benchmarks are measured against: for each hot path, the least work
// its job needs, written plainly. A figure is a ratio to its baseline, measured in the
// same run, so that a target met on one machine is met on any other.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Record parse: the record split at its top-level commas into strings, with no unwrapping
// of values and no lookup by name.
std::vector<std::string> SplitAtTopLevelCommas(std::string_view record);

// Skip test: the path's last 16 bytes lower-cased and compared with one fixed suffix.
bool EndsWithLowerCasedSuffix(std::string_view path, std::string_view suffix);

// Idle pass: each job's four fields read and two integers compared.
struct BaselineJob {
  std::string file, days, time, cmd;
  int64_t dueMillis = 0;
  int64_t lastRunMillis = 0;
};
int CountDueBaselineJobs(const std::vector<BaselineJob>& jobs, int64_t nowMillis);
