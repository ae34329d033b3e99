// What the run history tells about each job: how its last start ended, and the windows of
// the last days in which it was due but not started, with the reason.
#include <algorithm>
#include <chrono>
#include <filesystem>

#include "rtl/Text.h"
#include "status/Status.h"

namespace {

constexpr size_t kNone = static_cast<size_t>(-1);

// A line may lie this far ahead of the reader's clock before it counts as dated in the
// future: the scheduler may write it while the status command reads.
constexpr Millis kFutureSlackMillis = 2000;

// A run of the scheduler: its lines, from one `scheduler-started` to the next. The
// history's first line begins one too: that run's start may have rotated away.
struct Run {
  size_t begin = 0, end = 0;  // its lines [begin, end)
  bool ended = false;         // it recorded its end
  size_t last = kNone;        // its last line that is not dated in the future
};

// A stretch of real time in which a run of the scheduler was running, as its lines show:
// from each line until the next, for at most kAliveIntervalMillis (while a job is scheduled
// it writes a line at least that often); after its last line the same, but never past the
// next run's start; its end line ends it.
struct Stretch {
  RealMillis from, until;
  size_t run;
};

// The history as read at one moment: each line's real time, its run, and the stretches in
// which the scheduler ran. Lines dated in the future belong to their run but show nothing
// of when it ran.
class HistoryReading {
 public:
  HistoryReading(const std::vector<HistoryEntry>& history, RealMillis now, bool schedulerRunning)
      : history(history), now(now), schedulerRunning_(schedulerRunning) {
    for (size_t i = 0; i < history.size(); ++i) {
      real.push_back(RealTime(history[i].at, history[i].utcOffsetMinutes));
      future.push_back(real[i] > now + kFutureSlackMillis);
      if (i == 0 || history[i].event == HistoryEvent::kSchedulerStarted) runs.push_back({i, i});
      Run& run = runs.back();
      run.end = i + 1;
      runOf.push_back(runs.size() - 1);
      if (history[i].event == HistoryEvent::kSchedulerEnded) run.ended = true;
      if (!future[i]) {
        run.last = i;
        if (since == 0) since = real[i];
      }
    }
    if (since == 0) since = now;
    for (size_t r = 0; r < runs.size(); ++r) AddStretches(r);
  }

  // Whether the run is the one of the scheduler that runs now.
  bool Current(size_t run) const {
    return schedulerRunning_ && run + 1 == runs.size() && !runs[run].ended;
  }

  const std::vector<HistoryEntry>& history;
  const RealMillis now;
  std::vector<RealMillis> real;  // of each line
  std::vector<bool> future;      // each line is dated later than now
  std::vector<size_t> runOf;     // the run of each line
  std::vector<Run> runs;
  std::vector<Stretch> stretches;
  RealMillis since = 0;  // the first line's moment that is not in the future; now when none

 private:
  void AddStretches(size_t r) {
    const Run& run = runs[r];
    // The next run's start, where there is one that is not dated in the future.
    RealMillis nextStart = std::numeric_limits<RealMillis>::max();
    for (size_t s = r + 1; s < runs.size(); ++s)
      if (runs[s].last != kNone) {
        for (size_t i = runs[s].begin; i < runs[s].end; ++i)
          if (!future[i]) {
            nextStart = real[i];
            break;
          }
        break;
      }
    size_t previous = kNone;
    for (size_t i = run.begin; i < run.end; ++i) {
      if (future[i]) continue;
      if (previous != kNone) Close(previous, real[i], r);
      previous = i;
    }
    if (previous == kNone) return;
    if (history[previous].event == HistoryEvent::kSchedulerEnded)
      stretches.push_back({real[previous], real[previous], r});
    else
      Close(previous, nextStart, r);
  }

  void Close(size_t line, RealMillis next, size_t run) {
    const RealMillis from = real[line];
    stretches.push_back({from, std::max(from, std::min(from + kAliveIntervalMillis, next)), run});
  }

  bool schedulerRunning_;
};

bool IsStart(const HistoryEntry& entry) {
  return entry.event == HistoryEvent::kJobStarted || entry.event == HistoryEvent::kJobMadeUp ||
         entry.event == HistoryEvent::kJobStartFailed;
}

bool IsEnd(const HistoryEntry& entry) {
  return entry.event == HistoryEvent::kJobExited || entry.event == HistoryEvent::kJobSignalled ||
         entry.event == HistoryEvent::kJobRunning;
}

// The outcome of the start at line `at`, from the first line of the same run of the
// scheduler that tells how that process ended (process numbers are used again).
RunOutcome OutcomeOf(const HistoryReading& reading, size_t at) {
  const HistoryEntry& start = reading.history[at];
  RunOutcome outcome;
  outcome.jobFile = start.jobFile;
  outcome.commandLine = start.commandLine;
  outcome.scheduled = start.scheduled;
  outcome.started = start.at;
  outcome.startedOffset = start.utcOffsetMinutes;
  outcome.inFuture = reading.future[at];
  outcome.madeUp = start.event == HistoryEvent::kJobMadeUp;
  if (start.event == HistoryEvent::kJobStartFailed) {
    outcome.startFailure = start.text;
    return outcome;
  }
  const size_t r = reading.runOf[at];
  const Run& run = reading.runs[r];
  for (size_t i = at + 1; i < run.end; ++i) {
    const HistoryEntry& entry = reading.history[i];
    if (!IsEnd(entry) || entry.pid != start.pid || entry.jobFile != start.jobFile) continue;
    if (entry.event == HistoryEvent::kJobRunning) {
      outcome.runningAtSchedulerEnd = true;
      return outcome;
    }
    outcome.ended = entry.at;
    outcome.endedOffset = entry.utcOffsetMinutes;
    if (entry.event == HistoryEvent::kJobExited)
      outcome.exitCode = entry.code;
    else
      outcome.signal = entry.code;
    return outcome;
  }
  if (reading.Current(r)) {
    outcome.running = true;
  } else {
    // The scheduler stopped without recording it (killed, crashed, the power went).
    const size_t last = run.last != kNone ? run.last : run.end - 1;
    outcome.endNotRecorded = true;
    outcome.schedulerStopped = reading.history[last].at;
    outcome.schedulerStoppedOffset = reading.history[last].utcOffsetMinutes;
  }
  return outcome;
}

std::vector<RunOutcome> Outcomes(const HistoryReading& reading) {
  std::vector<RunOutcome> outcomes;
  for (size_t i = 0; i < reading.history.size(); ++i)
    if (IsStart(reading.history[i])) outcomes.push_back(OutcomeOf(reading, i));
  return outcomes;
}

// The last time the job file was written, in real time; 0 when it cannot be told.
RealMillis LastWritten(const std::string& path) {
  std::error_code error;
  const auto written = std::filesystem::last_write_time(path, error);
  if (error) return 0;
  const auto system = std::chrono::file_clock::to_sys(written);
  constexpr Millis kUnixDay0 = 25569LL * kDayMillis;
  return kUnixDay0 +
         std::chrono::duration_cast<std::chrono::milliseconds>(system.time_since_epoch()).count();
}

// Whether a report is about the job file: the file it names, or, in lines that name none
// (as earlier schedulers wrote them), the file named in its text, followed by ':' or ' '
// so that "a.ovj" does not take the reports of "a.ovj.ovj".
bool ReportIsAbout(const HistoryEntry& report, const std::string& path) {
  if (!report.jobFile.empty()) return report.jobFile == path;
  const std::string& text = report.text;
  for (size_t at = text.find(path); at != std::string::npos; at = text.find(path, at + 1)) {
    const size_t after = at + path.size();
    if (after == text.size() || text[after] == ':' || text[after] == ' ') return true;
  }
  return false;
}

// A window of a job in real time: the stretches in which the local clock reads its five
// minutes (none when a clock change skips them, two when one brings them twice).
struct RealWindow {
  std::vector<std::pair<RealMillis, RealMillis>> parts;
  RealMillis From() const { return parts.front().first; }
  RealMillis Until() const { return parts.back().second; }
  bool Meets(const Stretch& stretch) const {
    for (const auto& [from, until] : parts)
      if (stretch.from < until && (stretch.until > from || stretch.from >= from)) return true;
    return false;
  }
};

// Why the job was not started in the window, which no start recorded.
std::string MissedReason(const HistoryReading& reading, const std::string& path,
                         const RealWindow& window) {
  const auto stretch =
      std::find_if(reading.stretches.begin(), reading.stretches.end(),
                   [&](const Stretch& s) { return window.Meets(s); });
  if (stretch == reading.stretches.end()) {
    // A silence inside one run: the computer slept, or the process was stopped.
    const HistoryEntry* before = nullptr;
    const HistoryEntry* after = nullptr;
    for (const Run& run : reading.runs) {
      const HistoryEntry *last = nullptr, *next = nullptr;
      for (size_t i = run.begin; i < run.end; ++i) {
        if (reading.future[i]) continue;
        if (reading.real[i] <= window.From()) last = &reading.history[i];
        if (reading.real[i] >= window.Until() && !next) next = &reading.history[i];
      }
      if (last && next && last->event != HistoryEvent::kSchedulerEnded) before = last, after = next;
    }
    if (!before) return "the scheduler was not running";
    return "the scheduler was not running (it wrote nothing from " + MomentText(before->at) +
           " to " + MomentText(after->at) + ": the computer slept or the scheduler was stopped)";
  }
  // A fault is reported once while it lasts: the last report about the job file in that
  // run of the scheduler, up to the window's end, names it, unless the job started after it.
  const Run& run = reading.runs[stretch->run];
  std::string report;
  for (size_t i = run.begin; i < run.end; ++i) {
    const HistoryEntry& entry = reading.history[i];
    if (reading.future[i] || reading.real[i] >= window.Until()) continue;
    if (entry.event == HistoryEvent::kReport && ReportIsAbout(entry, path))
      report = entry.text;
    else if (entry.event == HistoryEvent::kJobStarted && entry.jobFile == path)
      report.clear();
  }
  if (!report.empty()) return "the job had a problem: " + report;
  return "not started although the scheduler ran";
}

// The moment of the last `jobs-read` of the current run, or of its start: when the running
// scheduler last read its job files. 0 when it is not the history's to tell.
RealMillis JobsLastRead(const HistoryReading& reading) {
  if (reading.runs.empty() || !reading.Current(reading.runs.size() - 1)) return 0;
  const Run& run = reading.runs.back();
  RealMillis read = 0;
  for (size_t i = run.begin; i < run.end; ++i) {
    const HistoryEvent event = reading.history[i].event;
    if (!reading.future[i] &&
        (event == HistoryEvent::kJobsRead || event == HistoryEvent::kSchedulerStarted))
      read = reading.real[i];
  }
  return read;
}

void AddMissedWindows(JobStatus& status, const StatusReport& report,
                      const HistoryReading& reading, const std::vector<RunOutcome>& outcomes,
                      int days) {
  const std::string& path = status.file.path;
  const ScheduledJob& job = status.file.job;
  // Only windows that the history saw and that the job, as it now stands, had.
  const RealMillis since = std::max(reading.since, LastWritten(path));
  const RealMillis now = reading.now;
  bool latestMissed = false;
  for (Millis day = DayStart(report.now) - days * kDayMillis; day <= report.now;
       day += kDayMillis) {
    if (!SelectsDay(job.days, day)) continue;
    const Millis scheduled = day + job.timeMillis;
    const Millis closes = std::min(scheduled + kDueWindowMillis, day + kDayMillis);
    RealWindow window{report.clock.RealStretches(scheduled, closes)};
    if (window.parts.empty() || window.Until() > now) continue;  // skipped, or not over
    latestMissed = false;
    if (window.From() < since) continue;
    const std::string key = LowerCase(job.cmd);
    bool started = false;
    const RunOutcome* failed = nullptr;
    const RunOutcome* madeUp = nullptr;
    for (const RunOutcome& o : outcomes) {
      if (o.scheduled != scheduled) continue;
      if (!o.startFailure.empty())
        failed = o.jobFile == path ? &o : failed;
      else if (o.madeUp && o.jobFile == path)
        madeUp = &o;
      else if (o.jobFile == path || LowerCase(o.commandLine) == key)
        started = true;
    }
    if (started) continue;
    std::string reason = failed && !madeUp ? "the job had a problem: " + failed->startFailure
                                           : MissedReason(reading, path, window);
    MissedWindow& missed = status.missed.emplace_back(
        MissedWindow{scheduled, report.clock.OffsetAt(window.From()), std::move(reason)});
    // A window made up later is shown, and is no problem.
    if (madeUp) {
      missed.madeUp = true;
      missed.madeUpAt = madeUp->started;
      missed.madeUpOffset = madeUp->startedOffset;
    }
    latestMissed = !madeUp;
  }
  if (latestMissed) {
    const MissedWindow& missed = status.missed.back();
    status.problems.push_back("Its latest window, " + MomentText(missed.opens) +
                              ", was missed: " + missed.reason);
  }
}

}  // namespace

std::string OutcomeText(const RunOutcome& outcome, RealMillis now) {
  if (!outcome.startFailure.empty()) return "could not be started: " + outcome.startFailure;
  // A line dated later than now was written by a clock that ran ahead: how long ago it was
  // cannot be told.
  const std::string ahead = " (dated " + MomentText(outcome.started) +
                            ", later than now: the clock ran ahead)";
  const std::string started =
      outcome.inFuture ? "started" + ahead
                       : "started " + AgoText(now - RealTime(outcome.started, outcome.startedOffset));
  if (outcome.running) return "still running, " + started;
  if (outcome.runningAtSchedulerEnd) return "running when the scheduler ended, " + started;
  if (outcome.endNotRecorded)
    return "end not recorded (the scheduler stopped at " + MomentText(outcome.schedulerStopped) +
           ")";
  const std::string after =
      " after " + ElapsedText(RealTime(outcome.ended, outcome.endedOffset) -
                              RealTime(outcome.started, outcome.startedOffset));
  const std::string text = outcome.signal
                               ? "ended by signal " + std::to_string(outcome.signal) + after
                               : "exit " + std::to_string(outcome.exitCode) + after;
  return outcome.inFuture ? text + ahead : text;
}

bool RunOutcome::Failed() const {
  return !startFailure.empty() ||
         (!running && !runningAtSchedulerEnd && !endNotRecorded && (exitCode != 0 || signal != 0));
}

std::vector<RunOutcome> RunOutcomes(const std::vector<HistoryEntry>& history, RealMillis now,
                                    bool schedulerRunning) {
  return Outcomes(HistoryReading(history, now, schedulerRunning));
}

void AddHistory(StatusReport& report, const std::vector<HistoryEntry>& history, int days) {
  const HistoryReading reading(history, report.NowReal(), report.schedulerRunning);
  const std::vector<RunOutcome> outcomes = Outcomes(reading);
  const RealMillis jobsRead = JobsLastRead(reading);
  for (JobStatus& status : report.jobs) {
    const std::string& path = status.file.path;
    for (auto it = outcomes.rbegin(); it != outcomes.rend(); ++it) {
      if (it->jobFile != path) continue;
      status.hasOutcome = true;
      status.outcome = *it;
      if (it->Failed())
        status.problems.push_back("Its last run failed: " + OutcomeText(*it, reading.now));
      break;
    }

    const ScheduledJob& job = status.file.job;
    if (!status.file.read || !status.file.scheduled) continue;
    if (jobsRead != 0 && LastWritten(path) > jobsRead)
      status.warnings.push_back(
          "changed since the scheduler last read its jobs: it is read again when the backup "
          "application starts or ends");
    if (!job.timeReadable || job.timeMillis < 0 || job.timeMillis >= kDayMillis) continue;
    AddMissedWindows(status, report, reading, outcomes, days);
  }
}
