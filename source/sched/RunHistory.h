// What the scheduler records in the run history of its program folder: its start and end,
// signs of life, each start of a job and its end, and each report.
#pragma once

#include <cstdint>
#include <string>

#include "history/History.h"
#include "sched/JobList.h"

// Starts recording in the program folder (programDir ends in the delimiter) with the
// scheduler's start. Nothing is recorded before, nor after EndRunHistory.
void BeginRunHistory(const std::string& programDir);

// Records the ends learned so far, then every started job still running, then the
// scheduler's end, and stops recording.
void EndRunHistory();

// Records a start of the job for its scheduled moment; pid 0 when it is not known.
void RecordJobStarted(const ScheduledJob& job, Millis scheduled, int64_t pid);
// Records that the job could not be started for its scheduled moment, and why.
void RecordJobStartFailed(const ScheduledJob& job, Millis scheduled, const std::string& reason);
// Records a report as the log holds it.
void RecordReport(const std::string& message);

// Ends a pass: records how the started jobs that ended since the last pass ended, and a sign
// of life when some job is scheduled and no line was written for kAliveIntervalMillis. A
// history that cannot be written is reported, and kept reported pass after pass (so shown
// once) until a line is written again; it never stops a pass or a job.
void EndHistoryPass(bool jobsScheduled);

// How long after the last pass the history needs no pass: until a sign of life is due.
Millis HistoryQuietFor();
