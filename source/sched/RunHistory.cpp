// The scheduler's run history: one object that knows where it writes, which started jobs
// still run and whether the history can be written.
#include "sched/RunHistory.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "platform/Launch.h"
#include "platform/Process.h"
#include "platform/TimeZone.h"
#include "rtl/DateTime.h"
#include "sched/Reports.h"

namespace {

class RunHistory {
 public:
  void Begin(const std::string& programDir) {
    programDir_ = programDir;
    recording_ = true;
    fault_.clear();
    running_.clear();
    failed_.clear();
    jobsRead_.reset();
    lastLine_ = 0;
    HistoryEntry entry;
    entry.event = HistoryEvent::kSchedulerStarted;
    entry.pid = platform::CurrentProcessId();
    Record(entry);
  }

  void End() {
    RecordEnds();
    for (const auto& [pid, job] : running_) Record(JobEntry(HistoryEvent::kJobRunning, job, pid));
    HistoryEntry entry;
    entry.event = HistoryEvent::kSchedulerEnded;
    Record(entry);
    recording_ = false;
    running_.clear();
  }

  void JobStarted(const ScheduledJob& job, Millis scheduled, int64_t pid, HistoryEvent event) {
    if (!recording_) return;
    const StartedJob started{scheduled, job.file};
    HistoryEntry entry = JobEntry(event, started, pid);
    entry.commandLine = job.cmd;
    Record(entry);
    if (pid != 0) running_[pid] = started;
  }

  void JobStartFailed(const ScheduledJob& job, Millis scheduled, const std::string& reason) {
    // A store that cannot be saved fails the start at every pass of the window.
    if (!recording_ || !failed_.insert({job.file, scheduled}).second) return;
    std::erase_if(failed_, [&](const auto& failed) { return failed.second < scheduled - kDayMillis; });
    HistoryEntry entry = JobEntry(HistoryEvent::kJobStartFailed, {scheduled, job.file}, 0);
    entry.commandLine = job.cmd;
    entry.text = reason;
    Record(entry);
  }

  Millis QuietFor() const {
    if (!recording_) return kDayMillis;
    return std::max<Millis>(0, lastLine_ + kAliveIntervalMillis - lastPass_);
  }

  void Report(const std::string& message, const std::string& jobFile) {
    HistoryEntry entry;
    entry.event = HistoryEvent::kReport;
    entry.jobFile = jobFile;
    entry.text = message;
    Record(entry);
  }

  void JobsRead(const std::vector<ScheduledJob>& jobs) {
    if (!recording_) return;
    std::vector<std::string> read;
    read.reserve(jobs.size());
    for (const ScheduledJob& job : jobs)
      read.push_back(job.file + '\n' + job.days + '\n' + job.time + '\n' + job.cmd);
    // The first read follows the scheduler's start, which stands for it.
    const bool first = !jobsRead_;
    if (!first && *jobsRead_ == read) return;
    jobsRead_ = std::move(read);
    if (first) return;
    HistoryEntry entry;
    entry.event = HistoryEvent::kJobsRead;
    Record(entry);
  }

  void EndPass(bool running) {
    RecordEnds();
    if (!recording_) return;
    const Millis now = ToMillis(Now());
    lastPass_ = now;
    // A clock set back counts as the interval gone by.
    if (running && (now < lastLine_ || now - lastLine_ >= kAliveIntervalMillis)) {
      HistoryEntry entry;
      entry.event = HistoryEvent::kAlive;
      Record(entry);
    }
    if (!fault_.empty()) ReportFault(fault_, FaultEffect::kJobsRun, FaultCheck::kEveryPass);
  }

 private:
  struct StartedJob {
    Millis scheduled;
    std::string jobFile;
  };

  static HistoryEntry JobEntry(HistoryEvent event, const StartedJob& job, int64_t pid) {
    HistoryEntry entry;
    entry.event = event;
    entry.scheduled = job.scheduled;
    entry.jobFile = job.jobFile;
    entry.pid = pid;
    return entry;
  }

  // The ends the platform learned: those of jobs this history saw start are recorded. Taken
  // also while nothing is recorded, so that none is kept for ever.
  void RecordEnds() {
    platform::ReapStartedCommands();
    for (const platform::CommandEnd& end : platform::TakeEndedCommands()) {
      const auto job = running_.find(end.pid);
      if (job == running_.end()) continue;
      HistoryEntry entry =
          JobEntry(end.signalled ? HistoryEvent::kJobSignalled : HistoryEvent::kJobExited,
                   job->second, end.pid);
      entry.code = end.code;
      Record(entry);
      running_.erase(job);
    }
  }

  // Writes the entry at the current moment. The report of a history that cannot be written
  // is not itself recorded: while it is made, nothing is.
  void Record(HistoryEntry entry) {
    if (!recording_ || writing_) return;
    writing_ = true;
    entry.at = ToMillis(Now());
    entry.utcOffsetMinutes = -platform::TimeZoneBias();
    std::string reason;
    if (AppendHistory(programDir_, entry, reason)) {
      lastLine_ = entry.at;
      fault_.clear();
    } else {
      fault_ = "Cannot write the run history " + programDir_ + kHistoryFileName + ": " + reason;
      ReportFault(fault_, FaultEffect::kJobsRun, FaultCheck::kEveryPass);
    }
    writing_ = false;
  }

  std::string programDir_;
  bool recording_ = false;
  bool writing_ = false;
  std::map<int64_t, StartedJob> running_;  // by process id
  std::set<std::pair<std::string, Millis>> failed_;  // failed starts recorded: job, moment
  std::optional<std::vector<std::string>> jobsRead_;  // the job list last recorded as read
  Millis lastLine_ = 0;                    // the moment of the last line written
  Millis lastPass_ = 0;                    // the moment of the last pass's end
  std::string fault_;                      // why the last line could not be written
};

RunHistory& History() {
  static RunHistory history;
  return history;
}

}  // namespace

void BeginRunHistory(const std::string& programDir) {
  History().Begin(programDir);
}

void EndRunHistory() {
  History().End();
}

void RecordJobStarted(const ScheduledJob& job, Millis scheduled, int64_t pid) {
  History().JobStarted(job, scheduled, pid, HistoryEvent::kJobStarted);
}

void RecordJobMadeUp(const ScheduledJob& job, Millis scheduled, int64_t pid) {
  History().JobStarted(job, scheduled, pid, HistoryEvent::kJobMadeUp);
}

void RecordJobStartFailed(const ScheduledJob& job, Millis scheduled, const std::string& reason) {
  History().JobStartFailed(job, scheduled, reason);
}

void RecordReport(const std::string& message, const std::string& jobFile) {
  History().Report(message, jobFile);
}

void RecordJobsRead(const std::vector<ScheduledJob>& jobs) {
  History().JobsRead(jobs);
}

void EndHistoryPass(bool running) {
  History().EndPass(running);
}

Millis HistoryQuietFor() {
  return History().QuietFor();
}
