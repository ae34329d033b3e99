// The status command's arguments, its start-up and its exit code.
#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <string_view>

#include "directory/Directory.h"
#include "paths/Paths.h"
#include "sched/JobList.h"
#include "status/Status.h"
#include "platform/Files.h"
#include "platform/Mutex.h"
#include "platform/TimeZone.h"
#include "sched/Sched_main.h"
#include "rtl/DateTime.h"
#include "rtl/DisplayText.h"

namespace {

constexpr int kMostWindows = 1000;

constexpr char kHelp[] =
    "Usage: ovstatus [--json] [--next N] [--days N] [FOLDER]\n"
    "       ovstatus --history [JOB] [FOLDER]\n"
    "Shows what the Orvane Scheduler in FOLDER will start and when, what it started last,\n"
    "and why a job will not start. FOLDER is the scheduler's program folder, by default\n"
    "the folder ovstatus lies in.\n"
    "\n"
    "  --json      the same facts as one JSON document\n"
    "  --next N    the next N windows of every job (1 to 1000; 1 without the option)\n"
    "  --days N    the windows missed in the last N days (1 to 1000; 7 without the\n"
    "              option)\n"
    "  --history   every recorded start and how it ended, newest first; of the job\n"
    "              file JOB (its name, with or without .ovj) when it follows\n"
#ifdef _WIN32
    "  --help, /?  this help\n"
#else
    "  --help      this help\n"
#endif
    "  --version   the version\n"
    "\n"
    "Exit status: 0 when every scheduled job can run and its last run succeeded, 1 when\n"
    "some job or the program folder has a problem, 2 when the command line is wrong or\n"
    "memory runs out.\n";

int UsageError(const std::string& message, std::string& err) {
  err += "ovstatus: " + message + "\nTry 'ovstatus --help' for more information.\n";
  return 2;
}

bool ReadCount(const std::string& text, int& count) {
  if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  count = std::stoi(text);
  return count >= 1 && count <= kMostWindows;
}

// Which of the options that take a number the argument is, alone ("--next") or with its
// number joined ("--next=5"); null when none.
const char* CountOption(const std::string& arg, std::initializer_list<const char*> names) {
  for (const char* name : names)
    if (arg == name || arg.starts_with(std::string(name) + "=")) return name;
  return nullptr;
}

bool IsDelimiter(char c) {
#ifdef _WIN32
  return c == '\\' || c == '/';
#else
  return c == '/';
#endif
}

// Whether the argument is an option rather than a folder or a job: on Windows "/?" as
// well, the way Windows programs are asked for their help.
bool IsOption(const std::string& arg) {
#ifdef _WIN32
  if (arg == "/?") return true;
#endif
  return arg.size() > 1 && arg[0] == '-';
}

// Whether the argument after --history names a job rather than the folder: a name ending
// in ".ovj", one that another argument (the folder) follows, or one that is no folder.
bool IsJobArgument(const std::vector<std::string>& args, size_t at) {
  const std::string& arg = args[at];
  if (IsOption(arg)) return false;
  if (arg.size() >= 4 && SameJobName(arg.substr(arg.size() - 4), kJobExt)) return true;
  if (at + 1 < args.size() && !IsOption(args[at + 1])) return true;
  return !platform::DirectoryExists(arg);
}

// The job files a user may name in the program folder: those of its jobs folder as the
// scheduler lists them, then those the history names that the folder no longer holds. A
// jobs folder that cannot be read leaves its report in folderFault.
std::vector<std::string> KnownJobNames(const std::vector<HistoryEntry>& history,
                                       std::string& folderFault) {
  std::vector<std::string> names;
  std::vector<JobFile> files;
  ReadJobFiles(files, folderFault);
  for (const JobFile& file : files) names.push_back(file.path.substr(JobsDir.size()));
  for (const HistoryEntry& entry : history) {
    if (entry.jobFile.empty()) continue;
    const std::string name = entry.jobFile.substr(entry.jobFile.find_last_of(PathDelim) + 1);
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  return names;
}

}  // namespace

int StatusMain(const std::vector<std::string>& args, const std::string& exePath,
               const std::string& version, std::string& out, std::string& err, size_t width) {
  bool json = false, history = false;
  int count = 1, days = 7;
  std::string job;
  bool folderGiven = false, optionsEnd = false;
  std::string folder;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!optionsEnd && IsOption(arg)) {
      if (arg == "--") {
        optionsEnd = true;
      } else if (arg == "--help" || arg == "-h" || arg == "/?") {
        out += kHelp;
        return 0;
      } else if (arg == "--version") {
        out += "ovstatus (Orvane Scheduler) " + version + "\n";
        return 0;
      } else if (arg == "--json") {
        json = true;
      } else if (const char* option = CountOption(arg, {"--next", "--days"})) {
        int& number = std::string_view(option) == "--next" ? count : days;
        const bool joined = arg != option;
        if (!joined && i + 1 == args.size())
          return UsageError(std::string(option) + " needs a number", err);
        const std::string value =
            joined ? arg.substr(std::string_view(option).size() + 1) : args[++i];
        if (!ReadCount(value, number))
          return UsageError(std::string(option) + " needs a number from 1 to 1000, not '" + value +
                                "'",
                            err);
      } else if (arg == "--history") {
        history = true;
        if (i + 1 < args.size() && IsJobArgument(args, i + 1)) job = args[++i];
      } else {
        return UsageError("unknown option '" + arg + "'", err);
      }
      continue;
    }
    if (folderGiven) return UsageError("only one folder may be given", err);
    folderGiven = true;
    folder = arg;
  }

  std::string programDir = FolderPart(exePath);
  if (folderGiven) {
    if (!platform::DirectoryExists(folder)) return UsageError("there is no folder " + folder, err);
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(folder, error);
    programDir = error ? folder : absolute.string();
    if (programDir.empty() || !IsDelimiter(programDir.back())) programDir += PathDelim;
  }

  // What the scheduler's own start-up sets up for reading job files and times.
  LoadLowerCaseTable();
  LoadRegionalSettings();
  InitializeDirectory();
  if (history) {
    const std::vector<HistoryEntry> entries = ReadHistory(programDir);
    std::string name;
    if (!job.empty()) {
      SetProgramDirNames(programDir);
      SkipPaths = BuildSkipPaths(false);
      std::string folderFault;
      const std::vector<std::string> names = KnownJobNames(entries, folderFault);
      // A path names a job of this program folder only.
      size_t nameAt = job.size();
      while (nameAt > 0 && !IsDelimiter(job[nameAt - 1])) --nameAt;
      if (nameAt == 0 || SameFile(job.substr(0, nameAt), JobsDir))
        name = FindJobName(job.substr(nameAt), names);
      if (name.empty()) {
        std::string known;
        for (const std::string& each : names) known += (known.empty() ? "" : ", ") + each;
        if (!folderFault.empty()) known += (known.empty() ? "" : "; ") + folderFault;
        const std::string message = "no job \"" + job + "\" in " + JobsDir +
                                    (known.empty()   ? "; it holds no job file"
                                     : names.empty() ? "; " + known
                                                     : "; the jobs are: " + known);
        // As a terminal may show it: a file name can hold control characters.
        return UsageError(DisplayText(OutputText(message)), err);
      }
    }
    const Millis now = ToMillis(Now());
    const int offset = static_cast<int>(platform::LocalOffsetAt(UnixTimeOf(now)) / 60);
    out += HistoryTable(entries, name, RealTime(now, offset),
                        platform::InstanceLockHeld(programDir, kInstanceMutexName), width);
    FinalizeDirectory();
    return 0;
  }
  const StatusReport report = CollectStatus(programDir, ToMillis(Now()), count, days);
  out += json ? StatusJson(report) : StatusTable(report, width);
  FinalizeDirectory();
  return report.ExitCode();
}
