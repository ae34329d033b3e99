// Reports of faults to the person at the machine, each also written to the error log.
#pragma once

#include <functional>
#include <string>

// Reports a fault of the current pass. A message is logged with LogError, recorded in the
// run history and queued for display when it first occurs; while it recurs pass after pass
// it is neither shown nor logged again, and once a pass has gone by without it, it counts
// as new. jobFile names the job file the fault is about, when it is about one.
void ReportFault(const std::string& message, const std::string& jobFile = {});

// Ends the pass: faults that did not recur are forgotten, and the queued reports are
// shown one at a time, as ReportText shows them. Passes that run while a report is on screen (its message loop
// keeps the timer going) leave their new reports queued behind it.
void EndReportPass();

// Replaces how a report is shown (the platform's message box or standard error); an
// empty function restores it.
void SetReportDisplay(std::function<void(const std::string&)> display);

// Forgets every fault seen and every queued report.
void ResetReports();
