// Reports of faults to the person at the machine, each also written to the error log.
#pragma once

#include <functional>
#include <string>

// Whether a fault keeps a job, or the scheduler, from running: its report is then urgent.
enum class FaultEffect { kStopsJob, kJobsRun };
// Whether every pass tests for the fault again, so that a pass that no longer finds it
// shows it mended and its report is taken off the screen.
enum class FaultCheck { kOnce, kEveryPass };

// Reports a fault of the current pass. A message is logged with LogError, recorded in the
// run history and queued for display when it first occurs; while it recurs pass after pass
// it is neither shown nor logged again, and once a pass has gone by without it, it counts
// as new. jobFile names the job file the fault is about, when it is about one.
void ReportFault(const std::string& message, FaultEffect effect = FaultEffect::kStopsJob,
                 FaultCheck check = FaultCheck::kOnce, const std::string& jobFile = {});

// Ends the pass: faults that did not recur are forgotten, the report on screen is
// withdrawn when it told of a fault that every pass tests for and this pass did not find, and the
// queued reports are shown one at a time, as ReportText shows them, each replacing the one before.
// Passes that run while a report is on screen (its message loop keeps the timer going)
// leave their new reports queued behind it.
void EndReportPass();

// Replaces how a report is shown (the platform's message box, or standard error and a
// desktop notification) and withdrawn; empty functions restore them. While a display is
// set, reports are withdrawn only through `withdraw`.
void SetReportDisplay(std::function<void(const std::string&)> display,
                      std::function<void()> withdraw = nullptr);

// Forgets every fault seen and every queued report.
void ResetReports();
