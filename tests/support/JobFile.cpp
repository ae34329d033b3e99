// Job files as the backup application writes them.
#include "support/JobFile.h"

#include <fstream>

#include "directory/Directory.h"

// Builds the text of a job file in memory and writes it in one go. The record joins escaped items
// with commas, JobFileText puts it between the lines before and after it, and both writers end in
// the same stream code.
std::string ScheduleRecord(const Items& items) {
  std::string record;
  for (const auto& [name, value] : items)
    record += (record.empty() ? "" : ",") + name + "=" + EscapeField(value);
  return record;
}

std::vector<std::string> FillerSettings(int count) {
  std::vector<std::string> lines;
  for (int i = 1; i <= count; ++i) lines.push_back("setting_" + std::to_string(i) + "=value");
  return lines;
}

std::string JobFileText(const std::vector<std::string>& settings, const std::string& record,
                        const std::vector<std::string>& after) {
  std::string text;
  for (const std::string& line : settings) text += line + "\r\n";
  text += record + "\r\n";
  for (const std::string& line : after) text += line + "\r\n";
  return text;
}

bool WriteJobFile(const std::string& path, const std::vector<std::string>& settings,
                  const std::string& record, const std::vector<std::string>& after) {
  // Binary mode keeps CR LF as it is; text mode on Windows would write CR CR LF.
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << JobFileText(settings, record, after);
  // Closing flushes the buffer, so a late write error still shows in fail().
  file.close();
  return !file.fail();
}

bool WriteJobFile(const std::string& path, const std::string& record, int filler) {
  return WriteJobFile(path, FillerSettings(filler), record);
}
