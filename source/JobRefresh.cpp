// The job list refresh: the probe of the backup application, the refresh countdown and
// the rebuild of the scheduled-job list from the job files.
#include "Directory.h"
#include "Paths.h"
#include "Reports.h"
#include "Sched_main.h"
#include "platform/Access.h"
#include "platform/Autostart.h"
#include "platform/Files.h"
#include "platform/Mutex.h"
#include "rtl/Exception.h"
#include "rtl/StringList.h"
#include "rtl/Text.h"

namespace {

// Refreshing passes after the backup application was last seen.
constexpr int32_t kRefreshesAfterBackupApp = 10;
// The schedule record's line in a job file, counted from 0.
constexpr int kScheduleLine = 22;

// Reads a job file's schedule record and appends the job when it is scheduled.
void ReadJobFile(const std::string& path, std::vector<ScheduledJob>& jobs) {
  // Its commands would run as this user: a file others may change is not taken.
  if (platform::OthersMayWrite(path)) throw Exception("other users can write to it");
  TStringList lines;
  lines.LoadFromFile(path);
  const Tokens record(lines.Strings(kScheduleLine));
  if (record.Get("do_schedule") != "1") return;

  ScheduledJob job;
  job.file = path;
  job.days = record.Get("days");
  job.time = record.Get("time");
  job.cmd = record.Get("cmd");
  job.key = LowerCase(job.cmd);
  job.timeReadable = TryStrToDateTime(job.time, job.timeValue);
  if (job.timeReadable) job.timeMillis = ToMillis(job.timeValue);
  jobs.push_back(std::move(job));
}

}  // namespace

bool RefreshJobList() {
  const bool backupAppRunning = platform::NamedMutexExists(BackupAppMutexName);
  if (!backupAppRunning && RefreshCountdown <= 0) return false;
  RefreshCountdown = backupAppRunning ? kRefreshesAfterBackupApp : RefreshCountdown - 1;

  std::vector<ScheduledJob>& jobs = *ScheduledJobs;
  jobs.clear();
  // A job file that cannot be read is reported and skipped; the others still count.
  bool faults = false;
  if (platform::DirectoryExists(JobsDir)) {
    if (platform::OthersMayWrite(JobsDir)) {
      ReportFault("The jobs folder " + JobsDir + " is not read: other users can write to it");
      faults = true;
    } else {
      const FDirectory listing(JobsDir, 0, 0);
      for (int i = 0; i < listing.entries.Count(); ++i) {
        const Tokens entry(listing.Entry(i));
        if (entry.Get("type") != "file") continue;
        const std::string name = entry.Get("name");
        if (ExtractFileExt(name) != ".ovj") continue;
        const std::string path = JobsDir + name;
        if (!platform::FileExists(path)) continue;
        try {
          ReadJobFile(path, jobs);
        } catch (const std::exception& e) {
          ReportFault("Job file " + path + ": " + e.what());
          faults = true;
        }
      }
    }
  }
  if (!jobs.empty() || faults) return false;
  platform::DeleteAutostartValue(kAppTitle);
  return true;
}
