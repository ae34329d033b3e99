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
// Records a start that makes up the job's missed window at its scheduled moment.
void RecordJobMadeUp(const ScheduledJob& job, Millis scheduled, int64_t pid);
// Records that the job could not be started for its scheduled moment, and why: once per
// job and moment, however often the pass tries again.
void RecordJobStartFailed(const ScheduledJob& job, Millis scheduled, const std::string& reason);
// Records a report as the log holds it, with the job file it is about when there is one.
void RecordReport(const std::string& message, const std::string& jobFile = {});

// Records that a refresh read the job list `jobs`, when it differs from the one the last
// refresh of this run read (or none did yet), so that a job file written later can be told
// from one the scheduler knows.
void RecordJobsRead(const std::vector<ScheduledJob>& jobs);

// Ends a pass: records how the started jobs that ended since the last pass ended, and a sign
// of life when the scheduler goes on running and no line was written for
// kAliveIntervalMillis, so that a longer silence means it did not run. A
// history that cannot be written is reported, and kept reported pass after pass (so shown
// once) until a line is written again; it never stops a pass or a job.
void EndHistoryPass(bool running);

// How long after the last pass the history needs no pass: until a sign of life is due.
Millis HistoryQuietFor();
