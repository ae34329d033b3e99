// The due test: which scheduled jobs fall due in this pass, their record in the last-run
// store and their start.
#include "Paths.h"
#include "Reports.h"
#include "Sched_main.h"
#include "platform/Launch.h"
#include "rtl/Exception.h"

namespace {

constexpr Millis kDay = 86400000;
// How long after its scheduled time a job may still be started.
constexpr Millis kWindow = 5 * 60000;

Launcher& LaunchOverride() {
  static Launcher launcher;
  return launcher;
}

bool Launch(const std::string& commandLine, std::string& reason) {
  if (LaunchOverride()) return LaunchOverride()(commandLine, reason);
  return platform::StartCommand(commandLine, reason);
}

}  // namespace

void SetLauncher(Launcher launcher) {
  LaunchOverride() = std::move(launcher);
}

void RunDueJobs() {
  // One reading of the clock, so that the date and the time of day belong together.
  const Millis clock = ToMillis(Now());
  const Millis today = clock / kDay * kDay;
  const Millis now = clock - today;
  const TDateTime todayValue = static_cast<TDateTime>(today / kDay);
  // Day positions counted from 1: Monday 1 to Sunday 7, and the day of the month.
  const size_t weekday = static_cast<size_t>((DayOfWeek(todayValue) + 5) % 7 + 1);
  int year, month, day;
  DecodeDate(todayValue, year, month, day);
  const size_t monthDay = static_cast<size_t>(day);

  // A fault in one job is reported and the next job is tested all the same.
  for (const ScheduledJob& job : *ScheduledJobs) {
    const size_t position = job.days.size() < 8 ? weekday : monthDay;
    if (position > job.days.size()) {
      ReportFault("Job file " + job.file + ": Range check error: days \"" + job.days +
                  "\" has no position " + std::to_string(position));
      continue;
    }
    const bool selected = job.days[position - 1] == '1';
    if (!job.timeReadable) {
      ReportFault("Job file " + job.file + ": '" + job.time + "' is not a valid date and time");
      continue;
    }
    Millis lastRun = LastRunStore::kNoRun;
    if (const LastRunStore::Run* run = LastRuns->Find(job.key, job.lastRun)) {
      if (!run->readable) {
        ReportFault("Job file " + job.file + ": '" + std::string(LastRuns->LastRunText(*run)) +
                    "' is not a valid date and time");
        continue;
      }
      // A run on a later day than today was stored by a clock that ran ahead: no run.
      lastRun = run->moment >= today + kDay ? LastRunStore::kNoRun : run->moment;
    }
    const Millis scheduled = job.timeMillis;
    if (!(selected && now > scheduled && now < scheduled + kWindow && lastRun < today + scheduled))
      continue;

    // The scheduled moment is stored, not the moment of the start, and it is stored
    // first: a job is never started without its record.
    try {
      LastRuns->Record(job.cmd, todayValue + job.timeValue, ProgramDir + kLastRunFileName);
    } catch (const Exception& e) {
      ReportFault(std::string(e.what()) + ": the job " + job.file + " was not started");
      continue;
    }
    std::string reason;
    if (!Launch(job.cmd, reason))
      ReportFault("Cannot start the command line " + job.cmd + " of the job " + job.file + ": " +
                  reason);
  }
}
