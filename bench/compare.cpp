// Side-by-side measurements: our code and a reference tool on the same input, in one run,
// the two interleaved, each figure the median of several rounds. Prints one line per
// figure: name, measured, target, met (yes or no), separated by tabs.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchData.h"
#include "directory/Directory.h"
#include "paths/Paths.h"
#include "sched/DueRules.h"
#include "sched/Sched_main.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(const std::function<void()>& work) {
  const auto start = Clock::now();
  work();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Runs a shell command with its output on /dev/null and waits for it.
void Run(const std::string& command) {
  const std::string quiet = command + " >/dev/null 2>&1";
  char* argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"),
                  const_cast<char*>(quiet.c_str()), nullptr};
  pid_t pid;
  if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, argv, environ) != 0) return;
  int status;
  waitpid(pid, &status, 0);
}

bool Available(const std::string& tool) {
  return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

struct Pair {
  double ours, reference;
};

// Warms both sides once, then alternates them for `rounds` rounds.
Pair Interleave(int rounds, const std::function<void()>& ours,
                const std::function<void()>& reference) {
  ours();
  reference();
  std::vector<double> a, b;
  for (int r = 0; r < rounds; ++r) {
    a.push_back(Seconds(ours));
    b.push_back(Seconds(reference));
  }
  return {Median(a), Median(b)};
}

// met: 1 yes, 0 no, -1 for a figure shown for reference only.
void Report(const std::string& figure, const std::string& measured, const std::string& target,
            int met) {
  std::printf("%s\t%s\t%s\t%s\n", figure.c_str(), measured.c_str(), target.c_str(),
              met < 0 ? "-"
              : met   ? "yes"
                      : "no");
  std::fflush(stdout);
}

std::string Format(const char* format, double value) {
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

void CompareWalk() {
  const std::string tree = MakeTree("tree", 5000, 100000);
  const std::string root = tree.substr(0, tree.size() - 1);
  auto ours = [&] {
    FinalizeDirectory();  // nothing cached in the size caches
    InitializeDirectory();
    int32_t count = 0;
    GetDirSize(root, 0, count, "");
  };
  const Pair du = Interleave(7, ours, [&] { Run("du -s -b '" + root + "'"); });
  Report("folder walk (vs du -s -b)",
         Format("%.1f ms", du.ours * 1e3) + Format(" / %.1f ms", du.reference * 1e3) +
             Format(" = %.2fx", du.ours / du.reference),
         "<= 1.0x", du.ours <= du.reference);
  if (Available("gdu")) {
    const Pair gdu = Interleave(5, ours, [&] { Run("gdu -n -p -s '" + root + "'"); });
    Report("folder walk (vs gdu, reference)",
           Format("%.1f ms", gdu.ours * 1e3) + Format(" / %.1f ms", gdu.reference * 1e3) +
               Format(" = %.2fx", gdu.ours / gdu.reference),
           "-", -1);
  }
}

void CompareListing() {
  const std::string folder = MakeFlatFolder("flat", 10000);
  const Pair find = Interleave(
      9, [&] { FDirectory listing(folder, 0, 0); },
      [&] { Run("find '" + folder + "' -maxdepth 1 -printf '%s'"); });
  Report("listing (vs find -printf %s)",
         Format("%.2f ms", find.ours * 1e3) + Format(" / %.2f ms", find.reference * 1e3) +
             Format(" = %.2fx", find.ours / find.reference),
         "<= 1.5x", find.ours <= 1.5 * find.reference);
}

void CompareRefresh() {
  ProgramDir = MakeProgramFolder("refresh", 1000);
  JobsDir = ProgramDir + "Backup Jobs/";
  BackupAppMutexName = "QuckkyIpyds_3j44730z137";
  InitializeSchedMain();
  UseSchedulerDateSettings();
  const Pair cat = Interleave(
      9,
      [] {
        RefreshCountdown = 1;
        RefreshJobList();
        RunDueJobs();
      },
      [&] { Run("cat '" + JobsDir + "'*.ovj"); });
  Report("refresh, 1,000 job files (vs cat)",
         Format("%.2f ms", cat.ours * 1e3) + Format(" / %.2f ms", cat.reference * 1e3) +
             Format(" = %.2fx", cat.ours / cat.reference),
         "<= 1.5x", cat.ours <= 1.5 * cat.reference);
  ProgramDir = BenchDataDir();
}

// Field `name` of /proc/PID/status, in kB.
long StatusKb(pid_t pid, const std::string& name) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(name + ":", 0) == 0) return std::stol(line.substr(name.size() + 1));
  return -1;
}

// Nanoseconds a process has run on a CPU, from /proc/PID/schedstat.
double CpuNanoseconds(pid_t pid) {
  std::ifstream schedstat("/proc/" + std::to_string(pid) + "/schedstat");
  double ns = -1;
  schedstat >> ns;
  return ns;
}

// The real scheduler with 1,000 scheduled jobs, none due, after 60 passes.
void MeasureIdleProcess(const std::string& executable) {
  namespace fs = std::filesystem;
  const std::string dir = MakeProgramFolder("process", 1000);
  const std::string exe = dir + "ovsched";
  fs::copy_file(executable, exe, fs::copy_options::overwrite_existing);
  fs::create_directories(dir + "xdg/config");
  fs::create_directories(dir + "xdg/state");
  fs::create_directories(dir + "xdg/runtime");
  fs::permissions(dir + "xdg/runtime", fs::perms::owner_all);
  const std::string env = "XDG_CONFIG_HOME='" + dir + "xdg/config' XDG_STATE_HOME='" + dir +
                          "xdg/state' XDG_RUNTIME_DIR='" + dir + "xdg/runtime'";
  const std::string script = "cd '" + dir + "' && " + env + " exec '" + exe + "'";
  char* argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"),
                  const_cast<char*>(script.c_str()), nullptr};
  pid_t pid;
  if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, argv, environ) != 0) return;
  // The first pass reads the job files; the CPU time of the idle passes after it is what
  // a desktop pays every second.
  std::this_thread::sleep_for(std::chrono::milliseconds(5 * 1000 + 500));
  const double cpuAfterFive = CpuNanoseconds(pid);
  std::this_thread::sleep_for(std::chrono::milliseconds(55 * 1000));
  const long rss = StatusKb(pid, "VmRSS");
  const double idleCpu = (CpuNanoseconds(pid) - cpuAfterFive) / 55;
  kill(pid, SIGTERM);
  int status;
  waitpid(pid, &status, 0);
  Report("idle process, 1,000 jobs, 60 passes", Format("%.2f MiB resident", rss / 1024.0),
         "<= 5 MiB", rss >= 0 && rss <= 5 * 1024);
  Report("idle process, CPU per idle pass", Format("%.1f us", idleCpu / 1e3), "-", -1);
}

}  // namespace

int main(int argc, char** argv) {
  ProgramDir = BenchDataDir();
  SkipPaths = BuildSkipPaths();
  InitializeDirectory();
  CompareWalk();
  CompareListing();
  CompareRefresh();
  FinalizeDirectory();
  if (argc > 1) MeasureIdleProcess(argv[1]);
  return 0;
}
