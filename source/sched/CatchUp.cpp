// Missed windows made up for the listed jobs: the list, the rule and the making up.
#include "sched/CatchUp.h"

#include <algorithm>

#include "paths/Paths.h"
#include "platform/Clock.h"
#include "platform/Files.h"
#include "platform/Launch.h"
#include "platform/TimeZone.h"
#include "rtl/Exception.h"
#include "rtl/StringList.h"
#include "rtl/Text.h"
#include "sched/DueRules.h"
#include "sched/Reports.h"
#include "sched/RunHistory.h"

namespace {

constexpr Millis kUnixDay0 = 25569LL * kDayMillis;  // 1970-01-01 00:00 as a local Millis
// How far back and ahead windows are looked for: a month mask may select one day a year.
constexpr int kSearchDays = 400;

std::string FileName(const std::string& path) {
  const size_t delim = path.find_last_of(PathDelim);
  return delim == std::string::npos ? path : path.substr(delim + 1);
}

// Whether the job's mask selects the day (a local date at 00:00). A day the mask has no
// position for is none: the due rules report that fault.
bool Selects(const ScheduledJob& job, Millis day) {
  return SelectsDay(job.days, day);
}

// Whether the local clock ever reads the local second `local` (seconds since 1970 as local
// time): some UTC moment has it, with one of the offsets in force around it.
bool LocalSecondExists(int64_t local) {
  for (const int64_t around : {local - 86400, local + 86400}) {
    const int64_t offset = platform::LocalOffsetAt(around);
    if (platform::LocalOffsetAt(local - offset) == offset) return true;
  }
  return false;
}

struct Span {
  Millis opens = 0, closes = 0;
};

// The job's window on the day, when the mask selects the day and the clock reads some of it.
bool WindowOn(const ScheduledJob& job, Millis day, Span& window) {
  if (!Selects(job, day)) return false;
  window.opens = day + job.timeMillis;
  window.closes = std::min(window.opens + kDueWindowMillis, day + kDayMillis);
  const auto second = [](Millis local) {
    const Millis sinceUnix = local - kUnixDay0;
    return (sinceUnix - ((sinceUnix % 1000) + 1000) % 1000) / 1000;
  };
  // A change of the clock skips one stretch of local time: the window is wholly skipped
  // when both its ends are.
  return LocalSecondExists(second(window.opens)) || LocalSecondExists(second(window.closes - 1));
}

}  // namespace

CatchUpList::CatchUpList(std::string_view text) {
  TStringList lines;
  lines.SetText(std::string(text));
  for (const std::string& line : lines.Lines()) {
    const std::string_view name = TrimView(line);
    if (name.empty() || name.front() == ';') continue;
    if (name == "*")
      all_ = true;
    else
      names_.insert(LowerCase(name));
  }
}

bool CatchUpList::Lists(const std::string& jobFile) const {
  return all_ || names_.count(LowerCase(FileName(jobFile))) != 0;
}

bool ReadCatchUpList(const std::string& programDir, CatchUpList& list, std::string& fault) {
  list = CatchUpList();
  const std::string path = programDir + kCatchUpFileName;
  // It decides which jobs start outside their windows: only a file of the user's own that
  // no one else may change is taken.
  platform::OwnFileOptions options;
  options.othersMustNotWrite = true;
  platform::OwnFile file(path, options);
  if (!file.IsOpen() && file.Missing()) return true;
  std::string content;
  if (!file.ReadAll(content)) {
    fault = EFOpenError(path, file.Reason()).Message() + ": no missed window is made up";
    return false;
  }
  list = CatchUpList(content);
  return true;
}

Millis LocalMillisFromUnix(int64_t unixSeconds) {
  return kUnixDay0 + (unixSeconds + platform::LocalOffsetAt(unixSeconds)) * 1000;
}

CatchUpDecision DecideCatchUp(const ScheduledJob& job, const LastRunStore& store, Millis now,
                              Millis fileWritten, Millis sinceStartOrWake) {
  CatchUpDecision decision;
  if (!job.timeReadable || job.timeMillis < 0 || job.timeMillis >= kDayMillis) return decision;
  const Millis today = DayStart(now);
  Span window;
  bool closed = false;
  for (int back = 0; back <= kSearchDays && !closed; ++back)
    closed = WindowOn(job, today - back * kDayMillis, window) && window.closes <= now;
  Span next;
  for (int ahead = 0; ahead <= kSearchDays; ++ahead) {
    if (WindowOn(job, today + ahead * kDayMillis, next) && next.closes > now) {
      decision.nextWindow = next.opens;
      break;
    }
  }
  if (!closed) return decision;
  decision.window = window.opens;

  // The stored run, counted as the due rules count it.
  if (const LastRunStore::Run* run = store.Find(job.key, job.lastRun)) {
    const bool ahead = run->moment >= today + kDayMillis;
    const bool ran =
        run->readable ? run->moment >= window.opens : run->moment >= DayStart(window.opens);
    if (ran && !ahead) {
      decision.verdict = CatchUpVerdict::kRan;
      return decision;
    }
  }
  if (fileWritten >= window.opens) {
    decision.verdict = CatchUpVerdict::kFileChanged;
    return decision;
  }
  const Millis wait = std::max<Millis>(0, kCatchUpDelayMillis - sinceStartOrWake);
  if (decision.nextWindow != 0 && decision.nextWindow <= now + wait) {
    decision.verdict = CatchUpVerdict::kNextWindowFirst;
    return decision;
  }
  decision.wait = wait;
  decision.verdict = wait > 0 ? CatchUpVerdict::kWait : CatchUpVerdict::kMakeUp;
  return decision;
}

namespace {

class CatchUp {
 public:
  void Begin() {
    startOrWake_ = Monotonic();
    suspended_ = Suspended();
    pending_ = true;
  }

  void Refresh() {
    std::string fault;
    if (!ReadCatchUpList(ProgramDir, list_, fault))
      ReportFault(fault, FaultEffect::kJobsRun, FaultCheck::kOnce);
    suspended_ = Suspended();
    pending_ = true;
  }

  void Pass() {
    // Without a listed job a wake changes nothing: no clock is read.
    if (list_.Empty()) return;
    // A suspend that grew by more than the clocks' jitter is a wake.
    const int64_t suspended = Suspended();
    if (suspended - suspended_ > kWakeJitterMillis) {
      startOrWake_ = Monotonic();
      pending_ = true;
    }
    suspended_ = suspended;
    if (!pending_) return;
    const Millis since = Monotonic() - startOrWake_;
    if (since < kCatchUpDelayMillis) return;
    pending_ = false;
    const Millis now = ToMillis(Now());
    for (const ScheduledJob& job : *ScheduledJobs)
      if (list_.Lists(job.file)) MakeUp(job, now, since);
  }

  Millis QuietFor() const {
    if (!pending_ || list_.Empty()) return kDayMillis;
    return std::max<Millis>(0, startOrWake_ + kCatchUpDelayMillis - Monotonic());
  }

  std::function<int64_t()> monotonic, suspended;

 private:
  static constexpr int64_t kWakeJitterMillis = 2000;

  int64_t Monotonic() const { return monotonic ? monotonic() : platform::MonotonicMillis(); }
  int64_t Suspended() const { return suspended ? suspended() : platform::SuspendedMillis(); }

  static void MakeUp(const ScheduledJob& job, Millis now, Millis since) {
    const CatchUpDecision decision = DecideCatchUp(job, *LastRuns, now, job.written, since);
    if (decision.verdict != CatchUpVerdict::kMakeUp) return;
    // As before every start: a jobs folder that another user came to be able to change
    // starts nothing, and the next pass refreshes from it.
    if (!JobsDirFault().empty()) {
      RefreshCountdown = std::max(RefreshCountdown, 1);
      return;
    }
    // The missed window's moment is stored first: a later pass or a restart finds it made up.
    const Millis scheduled = decision.window;
    try {
      LastRuns->Record(job.cmd, static_cast<TDateTime>(scheduled) / kDayMillis,
                       ProgramDir + kLastRunFileName);
    } catch (const Exception& e) {
      RecordJobStartFailed(job, scheduled, e.what());
      ReportFault(std::string(e.what()) + ": the job " + job.file + " was not started",
                  FaultEffect::kStopsJob, FaultCheck::kOnce, job.file);
      return;
    }
    std::string reason;
    int64_t pid = 0;
    if (LaunchJob(job.cmd, reason, pid)) {
      RecordJobMadeUp(job, scheduled, pid);
    } else {
      RecordJobStartFailed(job, scheduled, reason);
      ReportFault(StartFailureReport(job, reason), FaultEffect::kStopsJob, FaultCheck::kOnce,
                  job.file);
    }
  }

  CatchUpList list_;
  int64_t startOrWake_ = 0;
  int64_t suspended_ = 0;
  bool pending_ = false;
};

CatchUp& State() {
  static CatchUp state;
  return state;
}

}  // namespace

void BeginCatchUp() {
  State().Begin();
}

void RefreshCatchUp() {
  State().Refresh();
}

void MakeUpMissedJobs() {
  State().Pass();
}

Millis CatchUpQuietFor() {
  return State().QuietFor();
}

void SetCatchUpClocks(std::function<int64_t()> monotonic, std::function<int64_t()> suspended) {
  State().monotonic = std::move(monotonic);
  State().suspended = std::move(suspended);
}
