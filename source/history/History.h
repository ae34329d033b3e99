// The run history: what the scheduler did, one line per event in "ovsched.history" of the
// program folder, and the reading and writing of its lines.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "rtl/Millis.h"

inline constexpr char kHistoryFileName[] = "ovsched.history";
// The history before the last rotation.
inline constexpr char kOldHistoryFileName[] = "ovsched.history.1";
// A history file this large is renamed to kOldHistoryFileName before the next line.
inline constexpr uint64_t kHistoryRotateBytes = 1 << 20;
// While the scheduler runs, a line at least this often: a longer silence means it did not.
inline constexpr Millis kAliveIntervalMillis = 10 * 60000;

enum class HistoryEvent {
  kSchedulerStarted,
  kSchedulerEnded,
  kAlive,
  kJobStarted,
  kJobMadeUp,  // a start for a missed window, made up later
  kJobStartFailed,
  kJobExited,
  kJobSignalled,
  kJobRunning,  // still running when the scheduler ended
  kJobsRead,    // a refresh read a job list that differs from the one before
  kReport,
};

// One line of the history.
struct HistoryEntry {
  Millis at = 0;             // the event's local moment
  int utcOffsetMinutes = 0;  // of that moment: local time = UTC + offset
  HistoryEvent event{};
  Millis scheduled = 0;     // job events: the scheduled moment (local)
  std::string jobFile;      // job events, and kReport about one job file: its full path
  std::string commandLine;  // kJobStarted, kJobMadeUp, kJobStartFailed
  int64_t pid = 0;          // kSchedulerStarted, job events except kJobStartFailed
  int code = 0;             // kJobExited: exit code; kJobSignalled: signal number
  std::string text;         // kJobStartFailed: the reason; kReport: the report's text

  bool operator==(const HistoryEntry&) const = default;
};

// The event's name as a line holds it ("job-started").
std::string_view HistoryEventName(HistoryEvent event);

// One whole line, ending in "\n": tab-separated fields, the moment and the event's name
// first, then the event's fields, then the line's check (eight hex digits of a hash of the
// bytes before it), which proves the line whole. Text fields are shown as reports show
// them, with '\' written "\\", so that no tab or line break is ever written raw and the
// text reads back exactly.
std::string FormatHistoryLine(const HistoryEntry& entry);

// Reads one line (its "\n" may be left off). False when it is not a whole line of a known
// event: the reader skips it. A line without its check (as earlier schedulers wrote them)
// is read only when `unchecked` is given, which then tells whether the line had none.
bool ParseHistoryLine(std::string_view line, HistoryEntry& entry, bool* unchecked = nullptr);

// A moment in ISO 8601 local time with its UTC offset: "2026-12-17T13:45:02+01:00", with
// ".mmm" after the seconds when the moment is not a whole second.
std::string FormatHistoryMoment(Millis at, int utcOffsetMinutes);
bool ParseHistoryMoment(std::string_view text, Millis& at, int& utcOffsetMinutes);

// Every line that reads of both history files of the program folder (programDir ends in
// the delimiter), the older file first, each in file order. A line cut short (by a write
// that was interrupted) is skipped, as is any line that does not read; lines without a
// check are read only before the first line with one.
std::vector<HistoryEntry> ReadHistory(const std::string& programDir);

// Appends the entry's line to the history of the program folder in one write. A file that
// the line would take past kHistoryRotateBytes is first renamed to kOldHistoryFileName
// (replacing it) and a new one is started. The file is opened as the program's own files
// are (Linux: never through a link, never blocking, a regular file of this user or root,
// created 0600). False, with the reason in words, when the line could not be written.
bool AppendHistory(const std::string& programDir, const HistoryEntry& entry, std::string& reason);
