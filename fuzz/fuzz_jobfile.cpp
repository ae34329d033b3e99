// Fuzzes a whole job file through the refresh's reading and one due test: a file either
// gives its schedule record's values or fails with the list's or the record parser's own
// message (or that of a command line holding a NUL byte), and a due job is never started
// while its moment cannot be recorded.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <typeinfo>
#include <vector>

#include "directory/Directory.h"
#include "paths/Paths.h"
#include "sched/Reports.h"
#include "sched/DueRules.h"
#include "sched/Sched_main.h"
#include "rtl/Exception.h"
#include "rtl/StringList.h"

namespace {

constexpr size_t kLine = kScheduleLine;

bool Balanced(const std::string& text) {
  int balance = 0;
  for (char c : text) balance += c == '{' ? 1 : c == '}' ? -1 : 0;
  return balance == 0;
}

void Check(bool condition) {
  if (!condition) std::abort();
}

// What the due test started, which must stay nothing: the store cannot be written.
std::vector<std::string> launched;

// What the refresh reads of the content when the file gives it in pieces of the sizes
// that `sizes` cycles through: up to the piece in which the schedule record's line ends.
std::string Head(const std::string& content, const uint8_t* sizes, size_t count) {
  ScheduleLineScan scan;
  std::string head;
  for (size_t i = 0; head.size() < content.size(); ++i) {
    head.append(content, head.size(), 1 + (count ? sizes[i % count] : 0));
    if (scan.Complete(head)) break;
  }
  return head;
}

// The job read from text, or the failure's class and message.
std::string Read(const std::string& text, ScheduledJob& job, bool& scheduled) {
  try {
    scheduled = ReadScheduleRecord(text, "fuzz.ovj", job);
    return std::string();
  } catch (const EListError& e) {
    return "EListError " + e.Message();
  } catch (const Exception& e) {
    return (typeid(e) == typeid(Exception) ? "Exception " : "another Exception ") + e.Message();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  LastRuns = new LastRunStore;
  ScheduledJobs = new std::vector<ScheduledJob>;
  ProgramDir = "/nonexistent-ovsched-fuzz/";
  LogFileName = ProgramDir + "log.txt";
  UseSchedulerDateSettings();
  SetLauncher([](const std::string& cmd, std::string&) {
    launched.push_back(cmd);
    return true;
  });
  SetReportDisplay([](const std::string&) {});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string content(reinterpret_cast<const char*>(data), size);
  ScheduledJob job;
  bool scheduled = false;
  const std::string failure = Read(content, job, scheduled);

  // Read piece by piece, as the refresh reads a file, its head gives the same outcome.
  ScheduledJob fromHead;
  bool headScheduled = false;
  Check(Read(Head(content, data, std::min<size_t>(size, 4)), fromHead, headScheduled) == failure);
  Check(headScheduled == scheduled && fromHead.cmd == job.cmd && fromHead.days == job.days &&
        fromHead.time == job.time);

  // Fewer than 23 lines, or a record whose braces do not balance, is the one failure.
  const std::vector<std::string> lines = SplitLines(content);
  if (lines.size() <= kLine) {
    Check(failure == "EListError List index out of bounds (22)");
    return 0;
  }
  if (!Balanced(lines[kLine])) {
    Check(failure.rfind("Exception Tokens, {...} do not match, ", 0) == 0);
    return 0;
  }
  // The values are the record's, read by name from line 23 alone; a command line with a
  // NUL byte, which would start cut short, fails.
  const Tokens record(lines[kLine]);
  if (record.Get("cmd").find('\0') != std::string::npos) {
    Check(failure == "Exception its command line holds a NUL byte, at which it would be cut short");
    return 0;
  }
  Check(failure.empty());
  Check(scheduled == (record.Get("do_schedule") == "1"));
  Check(job.file == "fuzz.ovj" && job.days == record.Get("days") &&
        job.time == record.Get("time") && job.cmd == record.Get("cmd") &&
        job.key == LowerCase(job.cmd));
  TDateTime time;
  Check(job.timeReadable == TryStrToDateTime(job.time, time));
  if (!scheduled) return 0;

  // One due test at a moment picked from the input, inside the window when the time reads.
  const unsigned seed = size > 0 ? data[size - 1] : 0;
  TDateTime now = EncodeDate(2003, 1, 27) + seed % 31 + (seed % 24) / 24.0;
  if (job.timeReadable && time >= 0 && time < 1)
    now = EncodeDate(2003, 1, 27) + seed % 31 + time + 1 / 86400.0;
  SetClock([now] { return now; });
  ScheduledJobs->assign(1, job);
  *LastRuns = LastRunStore();
  ResetReports();
  launched.clear();
  RunDueJobs();
  EndReportPass();
  Check(launched.empty() && LastRuns->Lines().empty());
  return 0;
}
