// What the run history tells about each job: how its last start ended, and the windows of
// the last days in which it was due but not started, with the reason.
#include <algorithm>
#include <chrono>
#include <filesystem>

#include "status/Status.h"

namespace {

// A stretch of time in which the scheduler ran, as its history shows it: from its start to
// its end, or, when it ended without a line (the machine went down), until a sign of life
// was due after the last line it wrote.
struct Running {
  Millis from;
  Millis until;
};

std::vector<Running> RunningStretches(const std::vector<HistoryEntry>& history) {
  std::vector<Running> stretches;
  bool open = false;
  for (const HistoryEntry& entry : history) {
    if (entry.event == HistoryEvent::kSchedulerStarted) {
      stretches.push_back({entry.at, entry.at + kAliveIntervalMillis});
      open = true;
    } else if (open) {
      stretches.back().until = entry.event == HistoryEvent::kSchedulerEnded
                                   ? entry.at
                                   : std::max(stretches.back().until, entry.at + kAliveIntervalMillis);
      if (entry.event == HistoryEvent::kSchedulerEnded) open = false;
    }
  }
  return stretches;
}

bool IsStart(const HistoryEntry& entry) {
  return entry.event == HistoryEvent::kJobStarted || entry.event == HistoryEvent::kJobStartFailed;
}

bool IsEnd(const HistoryEntry& entry) {
  return entry.event == HistoryEvent::kJobExited || entry.event == HistoryEvent::kJobSignalled ||
         entry.event == HistoryEvent::kJobRunning;
}

// The outcome of the start at history[at], from the first line after it that tells how
// that process ended.
RunOutcome OutcomeOf(const std::vector<HistoryEntry>& history, size_t at) {
  const HistoryEntry& start = history[at];
  RunOutcome outcome;
  outcome.jobFile = start.jobFile;
  outcome.commandLine = start.commandLine;
  outcome.scheduled = start.scheduled;
  outcome.started = start.at;
  if (start.event == HistoryEvent::kJobStartFailed) {
    outcome.startFailure = start.text;
    return outcome;
  }
  outcome.running = true;
  for (size_t i = at + 1; i < history.size(); ++i) {
    const HistoryEntry& entry = history[i];
    if (!IsEnd(entry) || entry.pid != start.pid || entry.jobFile != start.jobFile) continue;
    if (entry.event == HistoryEvent::kJobRunning) {
      outcome.runningAtSchedulerEnd = true;
      continue;
    }
    outcome.running = false;
    outcome.runningAtSchedulerEnd = false;
    outcome.ended = entry.at;
    if (entry.event == HistoryEvent::kJobExited)
      outcome.exitCode = entry.code;
    else
      outcome.signal = entry.code;
    break;
  }
  return outcome;
}

// Whether the day mask selects the day, as the due rule reads it: a weekday mask by the day
// of the week (Monday first), a longer one by the day of the month.
bool SelectsDay(const std::string& days, Millis day) {
  const TDateTime value = static_cast<TDateTime>(day / kDayMillis);
  size_t position;
  if (days.size() < kMonthMaskLength) {
    position = static_cast<size_t>((DayOfWeek(value) + 5) % 7 + 1);
  } else {
    int year, month, dayOfMonth;
    DecodeDate(value, year, month, dayOfMonth);
    position = static_cast<size_t>(dayOfMonth);
  }
  return position <= days.size() && days[position - 1] == '1';
}

// The last time the job file was written, as a local moment; 0 when it cannot be told.
Millis LastWritten(const std::string& path) {
  std::error_code error;
  const auto written = std::filesystem::last_write_time(path, error);
  if (error) return 0;
  const auto system = std::chrono::file_clock::to_sys(written);
  return LocalMoment(
      std::chrono::duration_cast<std::chrono::seconds>(system.time_since_epoch()).count());
}

// Why the job was not started in the window from `opens` to `closes`.
std::string MissedReason(const std::vector<HistoryEntry>& history,
                         const std::vector<Running>& running, const std::string& jobFile,
                         Millis opens, Millis closes) {
  const auto stretch = std::find_if(running.begin(), running.end(), [&](const Running& r) {
    return r.from < closes && r.until > opens;
  });
  if (stretch == running.end()) return "the scheduler was not running";
  // A fault is reported once while it lasts: the last report about the job file in that
  // run of the scheduler, up to the window's end, names it, unless the job started after it.
  std::string report;
  for (const HistoryEntry& entry : history) {
    if (entry.at >= closes) break;
    if (entry.at < stretch->from) continue;
    if (entry.event == HistoryEvent::kReport && entry.text.find(jobFile) != std::string::npos)
      report = entry.text;
    else if (entry.event == HistoryEvent::kJobStarted && entry.jobFile == jobFile)
      report.clear();
  }
  if (!report.empty()) return "the job had a problem: " + report;
  return "not started although the scheduler ran";
}

}  // namespace

std::string OutcomeText(const RunOutcome& outcome, Millis now) {
  if (!outcome.startFailure.empty()) return "could not be started: " + outcome.startFailure;
  if (outcome.running)
    return std::string(outcome.runningAtSchedulerEnd ? "running when the scheduler ended"
                                                     : "still running") +
           ", started " + AgoText(now - outcome.started);
  const std::string after = " after " + ElapsedText(outcome.ended - outcome.started);
  if (outcome.signal) return "ended by signal " + std::to_string(outcome.signal) + after;
  return "exit " + std::to_string(outcome.exitCode) + after;
}

bool RunOutcome::Failed() const {
  return !startFailure.empty() || (!running && (exitCode != 0 || signal != 0));
}

std::vector<RunOutcome> RunOutcomes(const std::vector<HistoryEntry>& history) {
  std::vector<RunOutcome> outcomes;
  for (size_t i = 0; i < history.size(); ++i)
    if (IsStart(history[i])) outcomes.push_back(OutcomeOf(history, i));
  return outcomes;
}

void AddHistory(StatusReport& report, const std::vector<HistoryEntry>& history, int days) {
  const std::vector<RunOutcome> outcomes = RunOutcomes(history);
  const std::vector<Running> running = RunningStretches(history);
  const Millis historySince = history.empty() ? report.now : history.front().at;
  for (JobStatus& status : report.jobs) {
    const std::string& path = status.file.path;
    for (auto it = outcomes.rbegin(); it != outcomes.rend(); ++it) {
      if (it->jobFile != path) continue;
      status.hasOutcome = true;
      status.outcome = *it;
      if (it->Failed())
        status.problems.push_back("Its last run failed: " + OutcomeText(*it, report.now));
      break;
    }

    const ScheduledJob& job = status.file.job;
    if (!status.file.read || !status.file.scheduled || !job.timeReadable || job.timeMillis < 0 ||
        job.timeMillis >= kDayMillis)
      continue;
    // Only windows that the history saw and that the job, as it now stands, had.
    const Millis since = std::max(historySince, LastWritten(path));
    for (Millis day = DayStart(report.now) - days * kDayMillis; day <= report.now;
         day += kDayMillis) {
      const Millis scheduled = day + job.timeMillis;
      const Millis closes = std::min(scheduled + kDueWindowMillis, day + kDayMillis);
      if (scheduled < since || closes > report.now || !SelectsDay(job.days, day)) continue;
      const bool started = std::any_of(outcomes.begin(), outcomes.end(), [&](const RunOutcome& o) {
        return o.scheduled == scheduled && (o.jobFile == path || o.commandLine == job.cmd);
      });
      if (started) continue;
      status.missed.push_back(
          {scheduled, MissedReason(history, running, path, scheduled, closes)});
    }
  }
}
