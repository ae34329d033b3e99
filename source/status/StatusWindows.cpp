// The next windows of a job, walked forward day by day with the scheduler's due rules.
#include <algorithm>

#include "status/Status.h"

namespace {

// The whole window falls into an hour that the clock skips: no pass ever sees it open.
bool SkippedByClockChange(Millis opens, const std::vector<ClockChange>& changes) {
  return std::any_of(changes.begin(), changes.end(), [&](const ClockChange& change) {
    return change.to > change.from && opens >= change.from && opens + kDueWindowMillis <= change.to;
  });
}

}  // namespace

WindowSearch NextWindows(const ScheduledJob& job, const LastRunStore& store, Millis now, int count,
                         const std::vector<ClockChange>& changes) {
  WindowSearch search;
  if (!job.timeReadable) {
    search.never = "its time '" + job.time + "' cannot be read";
    return search;
  }
  // A time that carries a date lies beyond every time of day the due test compares with.
  if (job.timeMillis < 0 || job.timeMillis >= kDayMillis) {
    search.never = "its time '" + job.time + "' holds a date, which no time of day reaches";
    return search;
  }
  const Millis today = DayStart(now);
  // A stored text that cannot be read counts by its date, as the scheduler counts it.
  Millis lastRun;
  std::string fault;

  // The sparsest masks select one day of the month that some months lack: two months
  // apart at most.
  const long long horizon = 400 + 62LL * count;
  for (long long d = 0; d < horizon && static_cast<int>(search.windows.size()) < count; ++d) {
    const Millis day = today + d * kDayMillis;
    const Millis opens = day + job.timeMillis;
    if (opens + kDueWindowMillis <= now || SkippedByClockChange(opens, changes)) continue;
    // After a start the store holds its moment; before, what it holds for that day.
    if (search.windows.empty())
      CountedLastRun(store, job, day, lastRun, fault);
    else
      lastRun = search.windows.back().opens;
    // The first moment of the window that a pass can meet.
    const Millis moment = std::max(now, opens + 1);
    if (TestDue(job, moment, lastRun, fault) == DueResult::kDue)
      search.windows.push_back({opens, now > opens});
  }
  if (search.windows.empty())
    search.never = job.days.empty() ? "its day mask is empty" : "its day mask selects no day";
  return search;
}

std::string LastRunNote(const LastRunStore::Run& run, Millis now) {
  const Millis today = DayStart(now);
  const std::string rewritten = ", and the next start writes the line anew";
  if (!run.readable) {
    if (run.moment == LastRunStore::kNoRun)
      return "cannot be read and holds no date: it counts as no run" + rewritten;
    if (run.moment < today)
      return "cannot be read; its date, an earlier day, counts as no run today" + rewritten;
    if (run.moment == today)
      return "cannot be read; its date, today, counts as a run today" + rewritten;
    return "cannot be read; its date, a later day, was stored by a clock that ran ahead and does "
           "not count" +
           rewritten;
  }
  if (run.moment >= today + kDayMillis)
    return "stored by a clock that ran ahead; it does not count";
  if (run.moment > now)
    return "later than now: stored by a clock that ran ahead, or before the job's time was "
           "moved earlier; it counts as a run today";
  return {};
}
