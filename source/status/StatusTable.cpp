// The status as an aligned table for people.
#include <algorithm>

#include "paths/Paths.h"
#include "status/Status.h"
#include "rtl/DisplayText.h"
#include "rtl/DisplayWidth.h"

namespace {

// A text as the terminal may show it: UTF-8, with the characters that could drive or
// reorder the terminal, and bytes that are not UTF-8, written as escapes.
std::string Visible(const StatusText& text) {
  return DisplayText(OutputText(text));
}

// The text followed by blanks up to `width` columns of a terminal.
std::string Pad(const std::string& text, size_t width) {
  const size_t columns = DisplayWidth(text);
  return text + std::string(width > columns ? width - columns : 0, ' ');
}

// The widest cell of each column.
std::vector<size_t> ColumnWidths(const std::vector<std::vector<std::string>>& rows) {
  std::vector<size_t> widths(rows.front().size(), 0);
  for (const auto& row : rows)
    for (size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], DisplayWidth(row[c]));
  return widths;
}

// A row of an aligned table, two blanks between columns, ending in a line break.
std::string RowText(const std::vector<std::string>& row, const std::vector<size_t>& widths) {
  std::string text;
  for (size_t c = 0; c < row.size(); ++c)
    text += c + 1 < row.size() ? Pad(row[c], widths[c] + 2) : row[c];
  return text + "\n";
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
  if (!job.lastRunNote.empty()) cell += " (" + job.lastRunNote + ")";
  return cell;
}

std::string NextCell(const JobStatus& job) {
  if (!job.runs) return "never: " + Visible(job.never);
  const Window& window = job.next.windows.front();
  if (window.openNow) return "open now, until " + ClockText(window.closes);
  return MomentText(window.opens) + ", " + DurationText(window.wait);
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
  fact("scheduler", report.schedulerRunning ? "running"
                    : report.otherSchedulerRunning
                        ? "not running here (a scheduler of another program folder is running)"
                        : "not running");
  fact("autostart", AutostartText(report));
  fact("backup app", report.backupAppRunning ? "running" : "not running");
  fact("now", MomentText(report.now));
  for (const StatusText& problem : report.problems) fact("problem", Visible(problem));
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
                    read ? DisplayText(job.daysInWords) : "?",
                    read ? (values.time.empty() ? "-" : Visible(values.time)) : "?",
                    LastRunCell(job), NextCell(job)});
  }
  const std::vector<size_t> widths = ColumnWidths(rows);
  auto line = [&](const std::vector<std::string>& row) { out += RowText(row, widths); };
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
    if (job.hasOutcome)
      detail("outcome", MomentText(job.outcome.started) + ": " +
                               Visible(OutcomeText(job.outcome, report.now)));
    for (const MissedWindow& missed : job.missed)
      detail("missed", MomentText(missed.opens) + ": " + Visible(missed.reason));
    for (const StatusText& problem : job.problems) detail("problem", Visible(problem));
    for (const std::string& warning : job.warnings) detail("warning", Visible(warning));
  }
  return out;
}

std::string HistoryTable(const std::vector<HistoryEntry>& history, const std::string& job,
                         Millis now) {
  std::vector<std::vector<std::string>> rows = {{"STARTED", "SCHEDULED", "JOB", "OUTCOME"}};
  const std::vector<RunOutcome> outcomes = RunOutcomes(history);
  for (auto it = outcomes.rbegin(); it != outcomes.rend(); ++it) {
    const std::string name = it->jobFile.substr(it->jobFile.find_last_of(PathDelim) + 1);
    if (!job.empty() && job != name && !SameFile(job, it->jobFile)) continue;
    rows.push_back({MomentText(it->started), MomentText(it->scheduled), Visible(name),
                    Visible(OutcomeText(*it, now))});
  }
  if (rows.size() == 1)
    return job.empty() ? "No job was started yet.\n" : "No start of " + job + " is recorded.\n";
  const std::vector<size_t> widths = ColumnWidths(rows);
  std::string out;
  for (const auto& row : rows) out += RowText(row, widths);
  return out;
}
