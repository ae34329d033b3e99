// The facts of the status command: the program folder's scheduler, its autostart value,
// the backup application, and every job file as the scheduler reads and tests it.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>

#include "directory/Directory.h"
#include "paths/Paths.h"
#include "sched/CatchUp.h"
#include "sched/Sched_main.h"
#include "status/Status.h"
#include "platform/Access.h"
#include "platform/Autostart.h"
#include "platform/Files.h"
#include "platform/Mutex.h"
#include "platform/Report.h"
#include "platform/TimeZone.h"
#include "rtl/Exception.h"

namespace {

// What becomes of a listed job's latest closed window, as the scheduler decides once the
// minute after its start or a wake has passed; empty when the store holds its run.
std::string CatchUpText(const CatchUpDecision& decision, bool schedulerRunning) {
  const std::string window = MomentText(decision.window);
  switch (decision.verdict) {
    case CatchUpVerdict::kMakeUp:
    case CatchUpVerdict::kWait:
      return schedulerRunning ? window +
                                    " was missed: it is made up a minute after the scheduler "
                                    "next starts, the computer wakes or the job list is read"
                              : window + " was missed: it is made up a minute after the scheduler "
                                         "starts";
    case CatchUpVerdict::kFileChanged:
      return window + " was missed and is not made up: the job file changed after the window";
    case CatchUpVerdict::kNextWindowFirst:
      return window + " was missed and is not made up: the next window comes first";
    case CatchUpVerdict::kRan:
    case CatchUpVerdict::kNoWindow:
      break;
  }
  return {};
}

// Clock changes are looked for this far ahead.
constexpr int64_t kClockChangeHorizon = 366LL * 86400;

// The day mask's report, from the next day that the mask has no position for, and which
// days those are.
void AddMissingDays(const ScheduledJob& job, Millis today, std::vector<StatusText>& problems) {
  const std::string missing = MissingDays(job.days);
  if (missing.empty()) return;
  // Only the day counts here, so the time is taken as readable.
  ScheduledJob dayOnly = job;
  dayOnly.timeReadable = true;
  dayOnly.timeMillis = 0;
  for (Millis day = today; day < today + 62 * kDayMillis; day += kDayMillis) {
    std::string fault;
    if (TestDue(dayOnly, day + 1, LastRunStore::kNoRun, fault) != DueResult::kFault) continue;
    problems.push_back({JobFileReport(job.file, fault),
                        " (on " + missing + "; next on " + DayText(day) + ")"});
    return;
  }
}

// The faults the scheduler meets with a scheduled job, in the order it meets them.
void AddJobProblems(JobStatus& status, const LastRunStore& store, Millis today) {
  const ScheduledJob& job = status.file.job;
  AddMissingDays(job, today, status.problems);
  std::string fault;
  // A mask that selects every weekday leaves the time as the only fault.
  ScheduledJob everyDay = job;
  everyDay.days = "1111111";
  if (TestDue(everyDay, today + 1, LastRunStore::kNoRun, fault) == DueResult::kFault)
    status.problems.push_back(JobFileReport(job.file, fault));
  Millis lastRun;
  if (!CountedLastRun(store, job, today, lastRun, fault)) status.problems.push_back(fault);
  if (!status.command.reason.empty())
    status.problems.push_back(StartFailureReport(job, status.command.reason));
}

// Jobs with one command line, letter case aside, share one line of the store.
void AddSharedLines(std::vector<JobStatus>& jobs) {
  std::map<std::string, std::vector<size_t>> byKey;
  for (size_t i = 0; i < jobs.size(); ++i)
    if (jobs[i].file.read && jobs[i].file.scheduled) byKey[jobs[i].file.job.key].push_back(i);
  for (const auto& [key, sharing] : byKey) {
    if (sharing.size() < 2) continue;
    for (size_t i : sharing) {
      std::string others;
      for (size_t j : sharing)
        if (j != i) others += (others.empty() ? "" : ", ") + jobs[j].name.system;
      jobs[i].problems.push_back(
          "shares one line of " + std::string(kLastRunFileName) + " with " + others +
          " (the same command line, letter case aside): after one starts, the others do not "
          "start that day at that time or earlier");
    }
  }
}

}  // namespace

StatusReport CollectStatus(const std::string& programDir, Millis now, int windowCount,
                           int historyDays) {
  StatusReport report;
  report.now = now;
  report.windowCount = windowCount;
  report.historyDays = historyDays;
  UseSchedulerDateSettings();
  SetProgramDirNames(programDir);
  if (std::string fault = ProgramDirFault(); !fault.empty()) report.problems.push_back(fault);
  std::string skipFault;
  SkipPaths = BuildSkipPaths(false, &skipFault);
  if (!skipFault.empty()) report.problems.push_back(skipFault);
  report.programDir = ProgramDir;
  report.jobsDir = JobsDir;
  std::string jobsDirFault;
  report.jobsDirExists =
      platform::LookAtFolder(JobsDir, jobsDirFault) != platform::FolderState::kMissing;

  report.schedulerPath = ProgramDir + std::string(kExpectedExeName);
  // The shared name first: a scheduler of this folder takes it before its own lock.
  const bool nameHeld = platform::InstanceNameHeld(kInstanceMutexName);
  report.schedulerRunning = platform::InstanceLockHeld(ProgramDir, kInstanceMutexName);
  report.otherSchedulerRunning = nameHeld && !report.schedulerRunning;
  report.backupAppRunning = platform::NamedMutexExists(BackupAppMutexName);
  report.reports = platform::FindReportReach();
  report.autostartRegistered =
      platform::ReadAutostartValue(kAppTitle, report.autostartPath, report.autostartLocation);
  report.autostartNamesScheduler =
      report.autostartRegistered && SameFile(report.autostartPath, report.schedulerPath);
  // The desktop starts whatever stands at that path: one that another user could fill
  // runs their code at the next log-on.
  if (report.autostartRegistered) {
    report.autostartUnsafe = platform::OthersMayReplace(report.autostartPath);
    if (!report.autostartUnsafe.empty())
      report.problems.push_back("The autostart value names " + report.autostartPath +
                                ", which another user could replace (" +
                                report.autostartUnsafe + ")");
  }

  // The scheduler starts no job while its store exists but cannot be read, nor one whose
  // start it cannot record.
  LastRunStore store;
  const std::string storePath = ProgramDir + kLastRunFileName;
  try {
    store.LoadFromFile(storePath);
  } catch (const Exception& e) {
    report.problems.push_back(e.Message());
  }
  if (std::string reason; !platform::CanReplaceFile(storePath, reason))
    report.problems.push_back(EFCreateError(storePath).Message() + " (" + reason +
                              "): a job that falls due is not started");

  const int64_t nowUnix = std::chrono::duration_cast<std::chrono::seconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
  report.clockChanges = ClockChanges(nowUnix, nowUnix + kClockChangeHorizon);
  const int64_t readAt = UnixTimeOf(now);
  report.utcOffsetMinutes = static_cast<int>(platform::LocalOffsetAt(readAt) / 60);
  // The days whose windows the history judges, and the day before them.
  report.clock = LocalClockBetween(readAt - (historyDays + 2) * int64_t{86400}, readAt + 86400);
  const std::vector<ClockChange>& changes = report.clockChanges;
  const Millis today = DayStart(now);

  CatchUpList catchUp;
  if (std::string fault; !ReadCatchUpList(ProgramDir, catchUp, fault))
    report.problems.push_back(fault);

  std::vector<JobFile> files;
  std::string folderFault;
  if (!ReadJobFiles(files, folderFault)) report.problems.push_back(folderFault);
  for (JobFile& file : files) {
    JobStatus& status = report.jobs.emplace_back();
    status.name = file.realName.empty() ? StatusText(file.path.substr(JobsDir.size()))
                                        : StatusText({}, file.realName);
    status.file = std::move(file);
    if (!status.file.read) {
      status.problems.push_back(JobFileReport(status.file.path, status.file.fault));
      status.never = "the scheduler cannot read its job file";
      continue;
    }
    const ScheduledJob& job = status.file.job;
    status.daysInWords = DaysInWords(job.days);
    if (const LastRunStore::Run* run = store.Find(job.key)) {
      status.hasLastRun = true;
      status.lastRunText = store.LastRunText(*run);
      status.lastRunReadable = run->readable;
      status.lastRun = run->moment;
      status.lastRunLater = run->readable && run->moment >= today + kDayMillis;
      status.lastRunNote = LastRunNote(*run, now);
    }
    if (!status.file.scheduled) {
      status.never = "it is not scheduled (do_schedule is not 1)";
      continue;
    }
    status.command = platform::CheckCommand(job.cmd, ProgramDir);
    AddJobProblems(status, store, today);
    status.warnings = ClockChangeWarnings(job, changes);
    status.next = NextWindows(job, store, now, windowCount, changes);
    status.runs = !status.next.windows.empty() && status.command.reason.empty();
    if (status.next.windows.empty())
      status.never = status.next.never;
    else if (!status.runs)
      status.never = "its command cannot be started";
    status.catchUp = catchUp.Lists(status.file.path);
    if (status.catchUp)
      status.catchUpNext = CatchUpText(DecideCatchUp(job, store, now, job.written,
                                                     kCatchUpDelayMillis),
                                       report.schedulerRunning);
  }
  AddSharedLines(report.jobs);
  AddHistory(report, ReadHistory(ProgramDir), historyDays);
  // Jobs that nothing will start: no scheduler runs, and the desktop will start none.
  const bool jobsScheduled = std::any_of(report.jobs.begin(), report.jobs.end(), [](const auto& j) {
    return j.file.read && j.file.scheduled;
  });
  if (jobsScheduled && !report.schedulerRunning && !report.autostartNamesScheduler)
    report.problems.push_back(
        "No scheduler runs from this folder and none is registered to start with the desktop: "
        "nothing will start these jobs");
  return report;
}

int StatusReport::ExitCode() const {
  if (!problems.empty()) return 1;
  for (const JobStatus& job : jobs)
    if (!job.problems.empty() || (job.file.read && job.file.scheduled && !job.runs)) return 1;
  return 0;
}
