// The due test: which scheduled jobs fall due in this pass, their record in the last-run
// store and their start.
#include <algorithm>

#include "paths/Paths.h"
#include "sched/Reports.h"
#include "sched/DueRules.h"
#include "sched/RunHistory.h"
#include "platform/Launch.h"
#include "rtl/Exception.h"

namespace {

Launcher& LaunchOverride() {
  static Launcher launcher;
  return launcher;
}

// Starts the command line; pid gets the process's id, or 0 when it is not known.
bool Launch(const std::string& commandLine, std::string& reason, int64_t& pid) {
  pid = 0;
  if (LaunchOverride()) return LaunchOverride()(commandLine, reason);
  return platform::StartCommand(commandLine, ProgramDir, reason, &pid);
}

// The clock of the last pass, to see it go back.
Millis lastPassClock = 0;

// The earliest quietUntil among the jobs of the last pass that tested them: until the
// clock reads it, a pass over the same jobs finds none due and need not look at them.
Millis allQuietUntil = 0;

Millis EarliestQuietUntil(const std::vector<ScheduledJob>& jobs) {
  Millis earliest = jobs.empty() ? 0 : jobs.front().quietUntil;
  for (const ScheduledJob& job : jobs) earliest = std::min(earliest, job.quietUntil);
  return earliest;
}

// The earliest clock reading at which a job found not due at `clock` can be due, the clock
// going forward: just after its time today while that is ahead, else the next day. Nothing
// else that the due test reads can make it due sooner: a refresh makes new jobs, and the
// stored run of its command line only ever moves later.
Millis QuietUntil(const ScheduledJob& job, Millis clock, Millis today) {
  return clock - today <= job.timeMillis ? today + job.timeMillis + 1 : today + kDayMillis;
}

}  // namespace

bool LaunchJob(const std::string& commandLine, std::string& reason, int64_t& pid) {
  return Launch(commandLine, reason, pid);
}

void SetLauncher(Launcher launcher) {
  LaunchOverride() = std::move(launcher);
}

std::string StartFailureReport(const ScheduledJob& job, const std::string& reason) {
  return "Cannot start the command line " + job.cmd + " of the job " + job.file + ": " + reason;
}

size_t DayPosition(const std::string& days, Millis day) {
  const TDateTime value = static_cast<TDateTime>(day / kDayMillis);
  if (days.size() < kMonthMaskLength) return static_cast<size_t>((DayOfWeek(value) + 5) % 7 + 1);
  int year, month, dayOfMonth;
  DecodeDate(value, year, month, dayOfMonth);
  return static_cast<size_t>(dayOfMonth);
}

bool SelectsDay(const std::string& days, Millis day) {
  const size_t position = DayPosition(days, day);
  return position <= days.size() && days[position - 1] == '1';
}

DueResult TestDue(const ScheduledJob& job, Millis clock, Millis lastRun, std::string& fault) {
  const Millis today = DayStart(clock);
  const Millis now = clock - today;
  const size_t position = DayPosition(job.days, today);
  if (position > job.days.size()) {
    fault =
        "Range check error: days \"" + job.days + "\" has no position " + std::to_string(position);
    return DueResult::kFault;
  }
  const bool selected = job.days[position - 1] == '1';
  if (!job.timeReadable) {
    fault = "'" + job.time + "' is not a valid date and time: " + kJobTimeAdvice;
    return DueResult::kFault;
  }
  const Millis scheduled = job.timeMillis;
  const bool due = selected && now > scheduled && now < scheduled + kDueWindowMillis &&
                   lastRun < today + scheduled;
  return due ? DueResult::kDue : DueResult::kNotDue;
}

bool CountedLastRun(const LastRunStore& store, const ScheduledJob& job, Millis today,
                    Millis& lastRun, std::string& fault) {
  lastRun = LastRunStore::kNoRun;
  const LastRunStore::Run* run = store.Find(job.key, job.lastRun);
  if (!run) return true;
  if (!run->readable) {
    // Its date decides: a run today counts for the whole day, so that the job does not
    // start twice today; a run on an earlier day, or none to go by, is no run today.
    if (run->moment == today)
      lastRun = today + kDayMillis - 1;
    else if (run->moment < today)
      lastRun = run->moment;
    fault = "The last run of " + job.cmd + " in " + kLastRunFileName + ", '" +
            std::string(store.LastRunText(*run)) +
            "', cannot be read with the regional date and time format: its date alone counts, "
            "and the job's next start writes it anew";
    return false;
  }
  // A run on a later day than today was stored by a clock that ran ahead: no run.
  if (run->moment < today + kDayMillis) lastRun = run->moment;
  return true;
}

void RunDueJobs() {
  // One reading of the clock, so that the date and the time of day belong together.
  const Millis clock = ToMillis(Now());
  const Millis today = DayStart(clock);
  const TDateTime todayValue = static_cast<TDateTime>(today / kDayMillis);

  // A clock set back can bring any job's time round again. Otherwise, while every job is
  // quiet, the pass has nothing to do. A refresh makes every job anew, and a new job is not
  // quiet until a pass has tested it: the first job tells whether these are the jobs the
  // last test saw.
  const std::vector<ScheduledJob>& jobs = *ScheduledJobs;
  if (clock < lastPassClock) {
    for (const ScheduledJob& job : jobs) job.quietUntil = 0;
  } else if (!jobs.empty() && jobs.front().quietUntil != 0 && clock < allQuietUntil) {
    lastPassClock = clock;
    return;
  }
  lastPassClock = clock;

  // A fault in one job is reported and the next job is tested all the same. The day and
  // the time are faults before the stored last run is.
  for (const ScheduledJob& job : *ScheduledJobs) {
    if (clock < job.quietUntil) continue;
    Millis lastRun;
    std::string runFault, fault;
    const bool runReadable = CountedLastRun(*LastRuns, job, today, lastRun, runFault);
    const DueResult due = TestDue(job, clock, lastRun, fault);
    if (due == DueResult::kFault) {
      ReportFault(JobFileReport(job.file, fault), FaultEffect::kStopsJob, FaultCheck::kEveryPass,
                  job.file);
      continue;
    }
    // A stored text that cannot be read is reported; its date still tells whether the job
    // ran today, and the next start writes the line anew in a form that reads back.
    if (!runReadable) ReportFault(runFault, FaultEffect::kJobsRun, FaultCheck::kEveryPass);
    if (due != DueResult::kDue) {
      if (runReadable) job.quietUntil = QuietUntil(job, clock, today);
      continue;
    }

    // The jobs folder is looked at again before a start: one that another user came to be
    // able to change since the refresh starts nothing, and the next pass refreshes from it.
    if (!JobsDirFault().empty()) {
      RefreshCountdown = std::max(RefreshCountdown, 1);
      break;
    }
    // The scheduled moment is stored, not the moment of the start, and it is stored
    // first: a job is never started without its record.
    const Millis scheduled = today + job.timeMillis;
    try {
      LastRuns->Record(job.cmd, todayValue + job.timeValue, ProgramDir + kLastRunFileName);
    } catch (const Exception& e) {
      RecordJobStartFailed(job, scheduled, e.what());
      ReportFault(std::string(e.what()) + ": the job " + job.file + " was not started",
                  FaultEffect::kStopsJob, FaultCheck::kOnce, job.file);
      continue;
    }
    std::string reason;
    int64_t pid;
    if (Launch(job.cmd, reason, pid)) {
      RecordJobStarted(job, scheduled, pid);
    } else {
      RecordJobStartFailed(job, scheduled, reason);
      ReportFault(StartFailureReport(job, reason), FaultEffect::kStopsJob, FaultCheck::kOnce,
                  job.file);
    }
  }
  allQuietUntil = EarliestQuietUntil(jobs);
}

Millis JobsQuietFor() {
  const std::vector<ScheduledJob>& jobs = *ScheduledJobs;
  if (jobs.empty() || jobs.front().quietUntil == 0 || allQuietUntil <= lastPassClock) return 0;
  return allQuietUntil - lastPassClock;
}
