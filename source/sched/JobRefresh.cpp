// The job list refresh: the probe of the backup application, the refresh countdown and
// the rebuild of the scheduled-job list from the job files.
#include "directory/Directory.h"
#include "paths/Paths.h"
#include "sched/Reports.h"
#include "sched/CatchUp.h"
#include "sched/JobList.h"
#include "sched/RunHistory.h"
#include "sched/Sched_main.h"
#include "sched/SharedValues.h"
#include "platform/Access.h"
#include "platform/Autostart.h"
#include "platform/Files.h"
#include "platform/FolderEnum.h"
#include "platform/Mutex.h"
#include "rtl/Exception.h"
#include "rtl/StringList.h"
#include "rtl/Text.h"

namespace {

// Refreshing passes after the backup application was last seen.
constexpr int32_t kRefreshesAfterBackupApp = 10;

// Reads a job file's schedule record.
void ReadJobFile(const std::string& path, JobFile& file) {
  // Its commands would run as this user: a file that is not the user's own, or that others
  // may change, is not taken.
  platform::OwnFileOptions options;
  options.othersMustNotWrite = true;
  platform::OwnFile job(path, options);
  // Only the lines up to the schedule record are read, however long the file, and never
  // more than the platform's limit: a record beyond it is missing.
  std::string content;
  ScheduleLineScan scan;
  if (!job.ReadHead(content, platform::kMostFileBytes,
                    [&scan](std::string_view head) { return scan.Complete(head); })) {
    if (job.Refused()) throw Exception(job.Reason());
    throw EFOpenError(path, job.Reason());
  }
  file.scheduled = ReadScheduleRecord(content, path, file.job);
  file.job.written = LocalMillisFromUnix(job.WriteTimeSeconds());
  file.read = true;
}

// Why a job file left out of the listing was not read.
std::string UnlistedNameFault(NameFault fault) {
  switch (fault) {
    case NameFault::kNotInCodePage:
      return "the name of this job file cannot be spelled in the system's code page and it has "
             "no 8.3 name to open it by: rename it";
    case NameFault::kEscapeCodes:
      break;
  }
  return "the name of this job file holds control codes 1 to 4, which a listing cannot carry: "
         "rename it";
}

}  // namespace

bool ScheduleLineScan::Complete(std::string_view head) {
  for (; scanned_ < head.size() && lineEnds_ <= kScheduleLine; ++scanned_)
    if (LineBreakAt(head, scanned_) != 0) ++lineEnds_;
  return lineEnds_ > kScheduleLine;
}

bool ReadScheduleRecord(std::string_view content, const std::string& file, ScheduledJob& job) {
  // Line 23 as a string list would split the content, found without splitting the rest.
  size_t start = 0;
  int line = 0;
  for (size_t i = 0; i < content.size() && line < kScheduleLine; ++i) {
    const size_t lineBreak = LineBreakAt(content, i);
    if (lineBreak == 0) continue;
    i += lineBreak - 1;
    start = i + 1;
    ++line;
  }
  if (line < kScheduleLine || start >= content.size()) throw EListError(kScheduleLine);
  size_t end = start;
  while (end < content.size() && LineBreakAt(content, end) == 0) ++end;
  const Tokens record(std::string(content.substr(start, end - start)));

  job.file = file;
  job.days = record.Get("days");
  job.time = record.Get("time");
  job.cmd = record.Get("cmd");
  // A program is given its command line up to the first NUL byte: one that holds one would
  // start something other than the line says.
  if (job.cmd.find('\0') != std::string::npos)
    throw Exception("its command line holds a NUL byte, at which it would be cut short");
  job.key = LowerCase(job.cmd);
  job.timeReadable = TryStrToJobTime(job.time, job.timeValue);
  if (job.timeReadable) {
    // The stored moment shows whole seconds: the time counts to the second, so that the
    // moment read back after a restart is the same one.
    const Millis millis = ToMillis(job.timeValue);
    job.timeMillis = millis - ((millis % 1000) + 1000) % 1000;
    job.timeValue = static_cast<TDateTime>(job.timeMillis) / kDayMillis;
  }
  return record.Get("do_schedule") == "1";
}

bool ReadJobFiles(std::vector<JobFile>& files, std::string& folderFault) {
  files.clear();
  // Only a jobs folder that is not there at all means there are no jobs. One that cannot
  // be reached (a link to a drive that is not mounted, a folder above it that may not be
  // entered) may hold scheduled jobs: not a reason to end.
  std::string reason;
  switch (platform::LookAtFolder(JobsDir, reason)) {
    case platform::FolderState::kMissing:
      return true;
    case platform::FolderState::kFault:
      folderFault = "The jobs folder " + JobsDir + " cannot be read: " + reason;
      return false;
    case platform::FolderState::kFolder:
      break;
  }
  if (std::string others = JobsDirFault(); !others.empty()) {
    folderFault = std::move(others);
    return false;
  }
  // A folder that cannot be listed may hold scheduled jobs: not a reason to end.
  if (!platform::FolderEnum(JobsDir).IsOpen()) {
    folderFault = "The jobs folder " + JobsDir + " cannot be read";
    return false;
  }
  const FDirectory listing(JobsDir, 0, 0);
  // A name the code page cannot spell is listed with look-alike letters, or under its 8.3
  // name, whose extension is upper-case: the real name says whether it is a job file, and
  // the 8.3 name is the one that opens it.
  const std::vector<platform::EntryName> unspelled = platform::UnspelledNames(JobsDir);
  auto unspelledName = [&unspelled](const std::string& name) -> const platform::EntryName* {
    for (const platform::EntryName& entry : unspelled)
      if (entry.listed == name) return &entry;
    return nullptr;
  };
  auto isJobFile = [&listing](const std::string& name) {
    for (const auto& [shortName, longName] : listing.shortNamed)
      if (shortName == name) return ExtractFileExt(longName) == kJobExt;
    return ExtractFileExt(name) == kJobExt;
  };
  for (int i = 0; i < listing.entries.Count(); ++i) {
    const Tokens entry(listing.Entry(i));
    if (entry.Get("type") != "file") continue;
    std::string name = entry.Get("name");
    const platform::EntryName* real = unspelledName(name);
    if (real ? ExtractFileExt(real->utf8) != kJobExt : !isJobFile(name)) continue;
    if (real && real->shortName.empty()) {
      // Only the real name would open it, and the scheduler's files go by the code page.
      JobFile& file = files.emplace_back();
      file.path = JobsDir + name;
      file.realName = real->utf8;
      file.fault = UnlistedNameFault(NameFault::kNotInCodePage);
      continue;
    }
    if (real) name = real->shortName;
    const std::string path = JobsDir + name;
    // A link or a FIFO is reported and never opened; an entry gone since the listing is
    // not a job file any more.
    std::string notRegular;
    if (!platform::IsRegularEntry(path, notRegular) && notRegular.empty()) continue;
    JobFile& file = files.emplace_back();
    file.path = path;
    if (real) file.realName = real->utf8;
    if (!notRegular.empty()) {
      file.fault = notRegular;
      continue;
    }
    try {
      ReadJobFile(path, file);
    } catch (const std::exception& e) {
      file.read = false;
      file.fault = ExceptionMessage(e);
    }
  }
  // A job file whose name the listing could not carry is never opened under another name:
  // it is reported, so that the user can rename it.
  for (const LeftOutEntry& entry : listing.leftOut) {
    if (entry.isDir || ExtractFileExt(entry.name) != kJobExt) continue;
    JobFile& file = files.emplace_back();
    file.path = JobsDir + entry.name;
    if (const platform::EntryName* real = unspelledName(entry.name)) file.realName = real->utf8;
    file.fault = UnlistedNameFault(entry.fault);
  }
  return true;
}

std::string JobsDirFault() {
  const std::string others = platform::OthersMayWrite(JobsDir);
  return others.empty() ? std::string() : "The jobs folder " + JobsDir + " is not read: " + others;
}

std::string JobFileReport(const std::string& path, const std::string& fault) {
  return "Job file " + path + ": " + fault;
}

bool RefreshJobList() {
  const bool backupAppRunning = platform::NamedMutexExists(BackupAppMutexName);
  if (!backupAppRunning && RefreshCountdown <= 0) return false;
  RefreshCountdown = backupAppRunning ? kRefreshesAfterBackupApp : RefreshCountdown - 1;

  std::vector<ScheduledJob>& jobs = *ScheduledJobs;
  jobs.clear();
  // A jobs folder that another user may change is not read, and the desktop is not to
  // start the scheduler for it again.
  if (const std::string jobsDirFault = JobsDirFault(); !jobsDirFault.empty()) {
    RemoveOwnAutostartValue();
    ReportFault(jobsDirFault);
    return false;
  }
  // A job file that cannot be read is reported and skipped; the others still count.
  std::vector<JobFile> files;
  std::string folderFault;
  bool faults = !ReadJobFiles(files, folderFault);
  if (faults) ReportFault(folderFault);
  for (JobFile& file : files) {
    if (!file.read) {
      ReportFault(JobFileReport(file.path, file.fault), FaultEffect::kStopsJob, FaultCheck::kOnce,
                  file.path);
      faults = true;
    } else if (file.scheduled) {
      jobs.push_back(std::move(file.job));
    }
  }
  RecordJobsRead(jobs);
  RefreshCatchUp();
  if (!jobs.empty() || faults) return false;
  platform::DeleteAutostartValue(kAppTitle);
  return true;
}
