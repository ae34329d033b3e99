// The next windows of a job, found by following the local clock as the scheduler's passes
// read it and applying its due rules; and notes on stored runs that do not count as they read.
#include <algorithm>
#include <cstdint>

#include "status/Status.h"

namespace {

// A stretch of real time in which the local clock runs evenly: from the local time `from`
// until, not including, `until`, where a change sets it elsewhere. `real` is how long after
// the search's start the stretch begins.
struct Stretch {
  Millis real;
  Millis from;
  Millis until;
};

constexpr Millis kNoEnd = INT64_MAX / 2;

// The local clock from `now` on, as the passes will read it.
std::vector<Stretch> Stretches(Millis now, const std::vector<ClockChange>& changes) {
  std::vector<Stretch> stretches;
  Millis real = 0, local = now;
  for (const ClockChange& change : changes) {
    if (change.from <= local) continue;  // already made
    stretches.push_back({real, local, change.from});
    real += change.from - local;
    local = change.to;
  }
  stretches.push_back({real, local, kNoEnd});
  return stretches;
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

  // The sparsest masks select one day of the month that some months lack: two months
  // apart at most.
  const Millis horizon = DayStart(now) + (400 + 62LL * count) * kDayMillis;
  bool first = true;
  for (const Stretch& stretch : Stretches(now, changes)) {
    const Millis until = std::min(stretch.until, horizon);
    for (Millis day = DayStart(stretch.from);
         day < until && static_cast<int>(search.windows.size()) < count; day += kDayMillis) {
      const Millis scheduled = day + job.timeMillis;
      const Millis closes = std::min(scheduled + kDueWindowMillis, day + kDayMillis);
      // The first local time of the window that this stretch shows: a pass just after the
      // scheduled moment, or the stretch's first when it begins inside the window.
      const Millis opens = std::max(scheduled, stretch.from);
      if (opens >= std::min(closes, stretch.until)) continue;
      // After a start the store holds its moment; before, what it holds for that day. A
      // stored text that cannot be read counts by its date, as the scheduler counts it.
      Millis lastRun;
      std::string fault;
      if (search.windows.empty())
        CountedLastRun(store, job, day, lastRun, fault);
      else
        lastRun = search.windows.back().scheduled;
      const Millis passAt = opens == scheduled ? scheduled + 1 : opens;
      if (TestDue(job, passAt, lastRun, fault) != DueResult::kDue) continue;
      // A window open now is named by its scheduled moment; the next pass starts the job.
      const bool openNow = first && scheduled < now;
      search.windows.push_back({openNow ? scheduled : opens, scheduled, closes,
                                openNow ? 0 : stretch.real + (opens - stretch.from), openNow});
    }
    first = false;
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
