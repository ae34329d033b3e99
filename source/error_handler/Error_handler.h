// The Error_handler unit: the appending text log.
#pragma once

#include <string>

// Appends "date-time TAB message CR LF" to LogFileName, the message shown as ReportText
// shows it (so one call writes one line), first setting an empty
// LogFileName to the fallback log. When LogFileName cannot be opened, or the line cannot
// be written to it (a full disk), the line goes to the fallback log; when neither takes
// it, it is dropped silently.
void LogError(const std::string& message);

// The error log: ProgramDir + "log.txt" once the Paths unit has resolved the program's
// names; empty before.
extern std::string LogFileName;

// The log used while LogFileName is still empty; set at start-up to the platform's.
extern std::string FallbackLogFileName;

void InitializeErrorHandler();
void FinalizeErrorHandler();
