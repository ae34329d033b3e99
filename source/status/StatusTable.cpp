// The status as an aligned table for people.
#include <algorithm>

#include "paths/Paths.h"
#include "status/Status.h"
#include "status/TableLayout.h"
#include "rtl/DateTime.h"
#include "rtl/DisplayText.h"

namespace {

// A text as the terminal may show it: UTF-8, with the characters that could drive or
// reorder the terminal, and bytes that are not UTF-8, written as escapes.
std::string Visible(const StatusText& text) {
  return DisplayText(OutputText(text));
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

// The last run as the store counts it, in the form of every other moment of the table.
std::string LastRunCell(const JobStatus& job) {
  if (!job.file.read) return "?";
  if (!job.hasLastRun || (job.lastRunReadable && job.lastRun == LastRunStore::kNoRun))
    return "never";
  return job.lastRunReadable ? MomentText(job.lastRun) : "unreadable";
}

// The last-run text as the store holds it, where the LAST RUN column does not say all of
// it: another form of the moment, a text that cannot be read, or a run that does not count
// as it reads. Empty when the column says it all.
std::string StoredLastRun(const JobStatus& job) {
  if (!job.file.read || !job.hasLastRun) return {};
  std::string stored = Visible(job.lastRunText);
  if (job.lastRunNote.empty()) {
    if (stored.empty() || !job.lastRunReadable) return stored;
    const TDateTime moment = static_cast<TDateTime>(job.lastRun) / kDayMillis;
    for (const char* form : {"yyyy-mm-dd hh:nn:ss", "yyyy-mm-dd hh:nn"})
      if (stored == FormatDateTime(form, moment)) return {};
    return stored;
  }
  return (stored.empty() ? "(empty)" : stored) + " (" + job.lastRunNote + ")";
}

// When the job is started next, or why never.
std::string NextText(const JobStatus& job) {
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

std::string StatusTable(const StatusReport& report, size_t width) {
  std::string out;
  for (const std::string& line :
       WrapText("Orvane Scheduler in " + Visible(report.programDir), width))
    out += line + "\n";
  auto fact = [&](const char* name, const std::string& text) {
    out += LabelledText(2, name, 12, text, width);
  };
  fact("scheduler", report.schedulerRunning ? "running"
                    : report.otherSchedulerRunning
                        ? "not running here (a scheduler of another program folder is running)"
                        : "not running");
  fact("autostart", AutostartText(report));
  fact("backup app", report.backupAppRunning ? "running" : "not running");
  fact("reports", report.reports.shownAs.empty()
                      ? "standard error and log.txt only: " + report.reports.missing
                      : report.reports.shownAs);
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

  // Each job is a row of short cells, its other facts one to a line under it.
  std::vector<std::vector<std::string>> rows = {{"JOB", "SCHEDULED", "DAYS", "TIME", "LAST RUN"}};
  for (const JobStatus& job : report.jobs) {
    const ScheduledJob& values = job.file.job;
    const bool read = job.file.read;
    rows.push_back({Visible(job.name), read ? (job.file.scheduled ? "yes" : "no") : "?",
                    read ? DisplayText(job.daysInWords) : "?",
                    read ? (values.time.empty() ? "-" : Visible(values.time)) : "?",
                    LastRunCell(job)});
  }
  const std::vector<size_t> widths = ColumnWidths(rows, width);
  out += "\n" + RowText(rows.front(), widths);
  for (size_t i = 0; i < report.jobs.size(); ++i) {
    const JobStatus& job = report.jobs[i];
    out += RowText(rows[i + 1], widths);
    auto detail = [&](const char* name, const std::string& text) {
      out += LabelledText(2, name, 9, text, width);
    };
    if (const std::string stored = StoredLastRun(job); !stored.empty()) detail("stored", stored);
    detail("next", NextText(job));
    for (size_t w = 1; job.runs && w < job.next.windows.size(); ++w)
      detail("then", MomentText(job.next.windows[w].opens));
    if (job.file.read)
      detail("command", job.file.job.cmd.empty() ? "(empty)" : Visible(job.file.job.cmd));
    if (!job.command.words.empty()) detail("words", WordsText(job.command.words));
    if (job.hasOutcome)
      detail("outcome", MomentText(job.outcome.started) + ": " +
                            Visible(OutcomeText(job.outcome, report.NowReal())));
    for (const MissedWindow& missed : job.missed)
      detail("missed", MomentText(missed.opens) + ": " + Visible(missed.reason) +
                           (missed.madeUp ? ", made up at " + MomentText(missed.madeUpAt) : ""));
    if (job.catchUp) {
      detail("catch up", "yes, a missed window is made up a minute after start or wake");
      if (!job.catchUpNext.empty()) detail("catch up", job.catchUpNext);
    }
    for (const StatusText& problem : job.problems) detail("problem", Visible(problem));
    for (const std::string& warning : job.warnings) detail("warning", Visible(warning));
  }
  return out;
}

std::string HistoryTable(const std::vector<HistoryEntry>& history, const std::string& job,
                         RealMillis now, bool schedulerRunning, size_t width) {
  std::vector<std::vector<std::string>> rows = {{"STARTED", "SCHEDULED", "JOB", "OUTCOME"}};
  const std::vector<RunOutcome> outcomes = RunOutcomes(history, now, schedulerRunning);
  for (auto it = outcomes.rbegin(); it != outcomes.rend(); ++it) {
    const std::string name = it->jobFile.substr(it->jobFile.find_last_of(PathDelim) + 1);
    if (!job.empty() && !SameJobName(job, name)) continue;
    rows.push_back({MomentText(it->started), MomentText(it->scheduled), Visible(name),
                    Visible(OutcomeText(*it, now))});
  }
  if (rows.size() == 1)
    return job.empty() ? "No job was started yet.\n"
                       : "No start of " + Visible(job) + " is recorded.\n";
  const std::vector<size_t> widths = ColumnWidths(rows, width);
  std::string out;
  for (const auto& row : rows) out += RowText(row, widths);
  return out;
}
