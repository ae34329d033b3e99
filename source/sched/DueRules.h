// The due rules of a job and the second half of a pass, which starts every due job once per
// scheduled moment.
#pragma once

#include <functional>
#include <string>

#include "sched/JobList.h"
#include "sched/LastRunStore.h"

// The last-run store, loaded by the form's constructor and saved after every launch.
extern LastRunStore* LastRuns;

// How long after its scheduled time a job may still start.
inline constexpr Millis kDueWindowMillis = 5 * 60000;

// The position of a day (a local date at 00:00) in a day mask, counted from 1: Monday 1 to
// Sunday 7 in a mask of fewer than kMonthMaskLength characters, else the day of the month.
size_t DayPosition(const std::string& days, Millis day);
// Whether the mask selects the day: it has a '1' at the day's position.
bool SelectsDay(const std::string& days, Millis day);

// What the due test makes of a job at one moment.
enum class DueResult { kDue, kNotDue, kFault };

// The due rules of one job at `clock` (a local date and time) given its last run: due on
// a day its mask selects, inside the five minutes after its time, when the last run is
// earlier than that day's scheduled moment. kFault, with the report's text after the
// file, when the mask has no position for the day or the time cannot be read.
DueResult TestDue(const ScheduledJob& job, Millis clock, Millis lastRun, std::string& fault);

// The last run the due test counts for a job on the day `today` (a local date at 00:00),
// found through the job's remembered lookup, which belongs to this store:
// LastRunStore::kNoRun when the store has none, or has one on a later day (left by a clock
// that ran ahead). False, with the report about the last-run store's line, when the stored
// text cannot be read: its date part then decides, today counting as a run late on this day and
// an earlier day, a later one or none as no run today.
bool CountedLastRun(const LastRunStore& store, const ScheduledJob& job, Millis today,
                    Millis& lastRun, std::string& fault);

// The report about a job whose command line could not be started.
std::string StartFailureReport(const ScheduledJob& job, const std::string& reason);

// The second half of a pass: starts every due job once per scheduled moment, recording
// the moment in the last-run store before the start.
void RunDueJobs();

// How long after the clock of the last pass every job stays quiet, as that pass left them:
// 0 when a job may be due at once or a pass has yet to test the jobs.
Millis JobsQuietFor();

// Starts a command line; false with the reason when it cannot be started.
using Launcher = std::function<bool(const std::string& commandLine, std::string& reason)>;
// Starts a job's command line in the program folder, as the launcher does; pid gets the
// process's id, or 0 when it is not known.
bool LaunchJob(const std::string& commandLine, std::string& reason, int64_t& pid);
// Replaces how due jobs are started (platform::StartCommand); an empty function restores it.
void SetLauncher(Launcher launcher);
