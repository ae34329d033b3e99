// The benchmarks' baselines.
#include "Baselines.h"

// Tracks brace depth so that only commas outside braces split: "a,b={1,2},c" gives "a", "b={1,2}"
// and "c". An empty record still gives one empty item.
std::vector<std::string> SplitAtTopLevelCommas(std::string_view record) {
  std::vector<std::string> items;
  int depth = 0;
  size_t start = 0;
  for (size_t i = 0; i < record.size(); ++i) {
    const char c = record[i];
    if (c == '{') ++depth;
    else if (c == '}') --depth;
    else if (c == ',' && depth == 0) {
      items.emplace_back(record.substr(start, i - start));
      start = i + 1;
    }
  }
  // After a trailing comma start equals record.size(), which substr accepts, so the last item is
  // empty.
  items.emplace_back(record.substr(start));
  return items;
}

bool EndsWithLowerCasedSuffix(std::string_view path, std::string_view suffix) {
  const size_t n = path.size() < 16 ? path.size() : 16;
  char tail[16];
  for (size_t i = 0; i < n; ++i) {
    const char c = path[path.size() - n + i];
    tail[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
  }
  // Only the path is lower-cased, so the suffix must come in lower case and be exactly n bytes
  // long.
  return std::string_view(tail, n) == suffix;
}

int CountDueBaselineJobs(const std::vector<BaselineJob>& jobs, int64_t nowMillis) {
  int due = 0;
  for (const BaselineJob& job : jobs) {
    // Reading a field is touching its text, as a due test reads each of them.
    const size_t read = job.file.size() + job.days.size() + job.time.size() + job.cmd.size();
    // Testing read makes the count depend on the four sizes.
    if (read > 0 && job.dueMillis <= nowMillis && job.lastRunMillis < job.dueMillis) ++due;
  }
  return due;
}
