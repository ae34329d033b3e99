// The status as an aligned table for people.
#include <algorithm>

#include "status/Status.h"
#include "platform/Console.h"

namespace {

// A UTF-8 sequence's length from its first byte and the bytes after it; 0 when invalid.
size_t SequenceLength(std::string_view text, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  const size_t length = lead < 0x80                   ? 1
                        : lead >= 0xC2 && lead < 0xE0 ? 2
                        : lead >= 0xE0 && lead < 0xF0 ? 3
                        : lead >= 0xF0 && lead < 0xF5 ? 4
                                                      : 0;
  if (length == 0 || at + length > text.size()) return 0;
  for (size_t i = 1; i < length; ++i)
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
  return length;
}

// A text from a file as the terminal may show it: UTF-8, with control characters (which
// could drive the terminal) and bytes that are not UTF-8 written as \xNN.
std::string Visible(std::string_view systemText) {
  const std::string text = platform::SystemTextToUtf8(systemText);
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < text.size();) {
    const size_t length = SequenceLength(text, i);
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const bool c1 = length == 2 && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0;
    if (length == 0 || c < 0x20 || c == 0x7F || c1) {
      const size_t n = c1 ? 2 : 1;
      for (size_t k = 0; k < n; ++k) {
        const unsigned char b = static_cast<unsigned char>(text[i + k]);
        out += "\\x";
        out += kHex[b >> 4];
        out += kHex[b & 15];
      }
      i += n;
      continue;
    }
    out.append(text, i, length);
    i += length;
  }
  return out;
}

// Columns a UTF-8 text takes: one per character.
size_t Width(std::string_view text) {
  return static_cast<size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

std::string Pad(const std::string& text, size_t width) {
  return text + std::string(width > Width(text) ? width - Width(text) : 0, ' ');
}

// Words as the program gets them, each quoted so that blanks inside a word show.
std::string WordsText(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) {
    std::string quoted = "\"";
    for (char c : word) {
      if (c == '"' || c == '\\') quoted += '\\';
      quoted += c;
    }
    text += (text.empty() ? "" : " ") + Visible(quoted + "\"");
  }
  return text;
}

std::string LastRunCell(const JobStatus& job) {
  if (!job.file.read) return "?";
  if (!job.hasLastRun) return "never";
  std::string cell = Visible(job.lastRunText);
  if (job.lastRunLater) cell += " (a later day: counts as no run)";
  return cell;
}

std::string NextCell(const JobStatus& job, const StatusReport& report) {
  if (!job.runs) return "never: " + Visible(job.never);
  const Window& window = job.next.windows.front();
  if (window.openNow) return "open now, until " + ClockText(window.opens + kDueWindowMillis);
  return MomentText(window.opens) + ", " +
         DurationText(RealDuration(report.now, window.opens, report.clockChanges));
}

std::string AutostartText(const StatusReport& report) {
  if (!report.autostartRegistered) return "not registered";
  if (report.autostartNamesScheduler) return "registered: " + Visible(report.autostartPath);
  return "registered for " + Visible(report.autostartPath) + ", not for " +
         Visible(report.schedulerPath);
}

}  // namespace

std::string StatusTable(const StatusReport& report) {
  std::string out = "Orvane Scheduler in " + Visible(report.programDir) + "\n";
  auto fact = [&](const char* name, const std::string& text) {
    out += "  " + Pad(name, 12) + text + "\n";
  };
  fact("scheduler", report.schedulerRunning ? "running" : "not running");
  fact("autostart", AutostartText(report));
  fact("backup app", report.backupAppRunning ? "running" : "not running");
  fact("now", MomentText(report.now));
  for (const std::string& problem : report.problems) fact("problem", Visible(problem));
  if (!report.jobsDirExists)
    fact("note", "there is no jobs folder " + Visible(report.jobsDir));
  else if (report.jobs.empty() && report.problems.empty())
    fact("note", "there is no job file in " + Visible(report.jobsDir));
  const bool anyScheduled = std::any_of(report.jobs.begin(), report.jobs.end(), [](auto& job) {
    return job.file.read && job.file.scheduled;
  });
  if (!anyScheduled && report.problems.empty() &&
      std::all_of(report.jobs.begin(), report.jobs.end(), [](auto& job) { return job.file.read; }))
    fact("note", "no job is scheduled: the scheduler removes its autostart value and ends");
  if (report.jobs.empty()) return out;

  std::vector<std::vector<std::string>> rows = {
      {"JOB", "SCHEDULED", "DAYS", "TIME", "LAST RUN", "NEXT WINDOW"}};
  for (const JobStatus& job : report.jobs) {
    const ScheduledJob& values = job.file.job;
    const bool read = job.file.read;
    rows.push_back({Visible(job.name), read ? (job.file.scheduled ? "yes" : "no") : "?",
                    read ? job.daysInWords : "?",
                    read ? (values.time.empty() ? "-" : Visible(values.time)) : "?",
                    LastRunCell(job), NextCell(job, report)});
  }
  std::vector<size_t> widths(rows.front().size(), 0);
  for (const auto& row : rows)
    for (size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], Width(row[c]));

  auto line = [&](const std::vector<std::string>& row) {
    std::string text;
    for (size_t c = 0; c < row.size(); ++c)
      text += c + 1 < row.size() ? Pad(row[c], widths[c] + 2) : row[c];
    out += text + "\n";
  };
  out += "\n";
  line(rows.front());
  const std::string indent(widths[0] + 2, ' ');
  for (size_t i = 0; i < report.jobs.size(); ++i) {
    const JobStatus& job = report.jobs[i];
    line(rows[i + 1]);
    auto detail = [&](const char* name, const std::string& text) {
      out += indent + Pad(name, 9) + text + "\n";
    };
    if (job.file.read)
      detail("command", job.file.job.cmd.empty() ? "(empty)" : Visible(job.file.job.cmd));
    if (!job.command.words.empty()) detail("words", WordsText(job.command.words));
    for (size_t w = 1; job.runs && w < job.next.windows.size(); ++w)
      detail("then", MomentText(job.next.windows[w].opens));
    for (const std::string& problem : job.problems) detail("problem", Visible(problem));
    for (const std::string& warning : job.warnings) detail("warning", Visible(warning));
  }
  return out;
}
