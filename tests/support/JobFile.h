// Job files as the backup application writes them: lines of its own settings, then the
// schedule record on the line the scheduler reads, every line ending in CR LF. Shared by
// the tests, the benchmarks, the soak test and the demo.
#pragma once

#include <string>
#include <utility>
#include <vector>

using Items = std::vector<std::pair<std::string, std::string>>;

// A schedule record: name=value items, each value escaped as the backup application
// writes it.
std::string ScheduleRecord(const Items& items);

// `count` lines of other settings ("setting_1=value" and on).
std::vector<std::string> FillerSettings(int count);

// The text of a job file: the settings, the record, then the lines after it.
std::string JobFileText(const std::vector<std::string>& settings, const std::string& record,
                        const std::vector<std::string>& after = {});

// Writes a job file whole; false when it could not be written.
bool WriteJobFile(const std::string& path, const std::vector<std::string>& settings,
                  const std::string& record, const std::vector<std::string>& after = {});
// Writes a job file: `filler` lines of other settings, then the record on the next line.
bool WriteJobFile(const std::string& path, const std::string& record, int filler = 22);
