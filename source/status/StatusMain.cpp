// The status command's arguments, its start-up and its exit code.
#include <filesystem>
#include <initializer_list>
#include <string_view>

#include "directory/Directory.h"
#include "paths/Paths.h"
#include "status/Status.h"
#include "platform/Files.h"
#include "platform/Mutex.h"
#include "platform/TimeZone.h"
#include "sched/Sched_main.h"
#include "rtl/DateTime.h"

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
    "              file JOB (a name ending in .ovj) when it follows\n"
    "  --help      this help\n"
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

}  // namespace

int StatusMain(const std::vector<std::string>& args, const std::string& exePath,
               const std::string& version, std::string& out, std::string& err) {
  bool json = false, history = false;
  int count = 1, days = 7;
  std::string job;
  bool folderGiven = false, optionsEnd = false;
  std::string folder;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!optionsEnd && arg.size() > 1 && arg[0] == '-') {
      if (arg == "--") {
        optionsEnd = true;
      } else if (arg == "--help" || arg == "-h") {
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
        if (i + 1 < args.size() && args[i + 1].ends_with(kJobExt)) job = args[++i];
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
    const Millis now = ToMillis(Now());
    const int offset = static_cast<int>(platform::LocalOffsetAt(UnixTimeOf(now)) / 60);
    out += HistoryTable(ReadHistory(programDir), job, RealTime(now, offset),
                        platform::InstanceLockHeld(programDir, kInstanceMutexName));
    return 0;
  }
  const StatusReport report = CollectStatus(programDir, ToMillis(Now()), count, days);
  out += json ? StatusJson(report) : StatusTable(report);
  FinalizeDirectory();
  return report.ExitCode();
}
