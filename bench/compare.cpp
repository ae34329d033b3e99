// Side-by-side measurements: our code and its baseline (a reference tool or a program
// that does the least the job needs) on the same input, in one run, the two interleaved,
// each figure the median of the ratios of several rounds. Prints one line per figure: name,
// measured, target, met (yes, no, or - for a figure shown for reference), separated by
// tabs.
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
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

// CPU seconds of this process and of the children it has waited for.
double CpuSeconds() {
  double seconds = 0;
  for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
    rusage usage{};
    getrusage(who, &usage);
    for (const timeval& t : {usage.ru_utime, usage.ru_stime})
      seconds += static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  }
  return seconds;
}

// The CPU time a piece of work takes, the processes it starts and waits for included: on
// a virtual machine the time that passes also holds whatever the host gave to others.
double Seconds(const std::function<void()>& work) {
  const double start = CpuSeconds();
  work();
  return CpuSeconds() - start;
}

// Starts a shell script; -1 when it cannot be started.
pid_t Spawn(const std::string& script) {
  char* argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"),
                  const_cast<char*>(script.c_str()), nullptr};
  pid_t pid;
  return posix_spawn(&pid, "/bin/sh", nullptr, nullptr, argv, environ) == 0 ? pid : -1;
}

// Runs a shell command with its output on /dev/null and waits for it.
void Run(const std::string& command) {
  const pid_t pid = Spawn(command + " >/dev/null 2>&1");
  if (pid < 0) return;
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

// Each side's median time, and the median of the rounds' ratios: a round's two sides run
// one after the other, so whatever slows the machine for a while slows both.
struct Pair {
  double ours, reference, ratio;
};

// Warms both sides once, then runs them for `rounds` rounds, each round in the other order
// than the one before.
Pair Interleave(int rounds, const std::function<void()>& ours,
                const std::function<void()>& reference) {
  ours();
  reference();
  std::vector<double> a, b, ratios;
  for (int r = 0; r < rounds; ++r) {
    double mine, theirs;
    if (r % 2 == 0) {
      mine = Seconds(ours);
      theirs = Seconds(reference);
    } else {
      theirs = Seconds(reference);
      mine = Seconds(ours);
    }
    a.push_back(mine);
    b.push_back(theirs);
    ratios.push_back(mine / theirs);
  }
  return {Median(a), Median(b), Median(ratios)};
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

// A figure as ours / baseline in CPU milliseconds and the ratio, met when the ratio is at
// most `target` (a negative target: shown for reference only).
void ReportRatio(const std::string& figure, const Pair& pair, double target) {
  const double ratio = pair.ratio;
  Report(figure,
         Format("%.2f ms", pair.ours * 1e3) + Format(" / %.2f ms", pair.reference * 1e3) +
             Format(" = %.2fx", ratio),
         target < 0 ? "-" : Format("<= %.1fx", target), target < 0 ? -1 : ratio <= target);
}

void CompareWalk() {
  const std::string tree = MakeTree("tree", 5000, 100000);
  const std::string root = tree.substr(0, tree.size() - 1);
  auto ours = [&] {
    FinalizeDirectory();  // nothing cached in the size cache
    InitializeDirectory();
    int32_t count = 0;
    GetDirSize(root, 0, count, "");
  };
  ReportRatio("folder walk (vs du -s -b)",
              Interleave(11, ours, [&] { Run("du -s -b '" + root + "'"); }), 0.9);
  if (Available("gdu"))
    ReportRatio("folder walk (vs gdu, reference)",
                Interleave(5, ours, [&] { Run("gdu -n -p -s '" + root + "'"); }), -1);
}

// find prints the facts a listing's record holds: name, size, time, type and mode.
void CompareListing() {
  const std::string folder = MakeFlatFolder("flat", 10000);
  ReportRatio("listing (vs find -printf, same facts)",
              Interleave(
                  15, [&] { FDirectory listing(folder, 0, 0); },
                  [&] {
                    Run("find '" + folder +
                        "' -maxdepth 1 -printf '%f %s %TY-%Tm-%Td %TH:%TM:%TS %y %m\\n'");
                  }),
              1.2);
}

void CompareRefresh(const std::string& build) {
  ProgramDir = MakeProgramFolder("refresh", 1000);
  JobsDir = ProgramDir + "Backup Jobs/";
  BackupAppMutexName = "QuckkyIpyds_3j44730z137";
  InitializeSchedMain();
  UseSchedulerDateSettings();
  const auto cat = [&] { Run("cat '" + JobsDir + "'*.ovj"); };
  ReportRatio("refresh, 1,000 job files (vs cat)",
              Interleave(
                  15,
                  [] {
                    RefreshCountdown = 1;
                    RefreshJobList();
                    RunDueJobs();
                  },
                  cat),
              0.8);
  ReportRatio("ovstatus, 1,000 job files (vs cat)",
              Interleave(
                  15, [&] { Run("'" + build + "/ovstatus' '" + ProgramDir + "'"); }, cat),
              3);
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

void End(pid_t pid) {
  kill(pid, SIGTERM);
  int status;
  waitpid(pid, &status, 0);
}

// The real scheduler with 1,000 scheduled jobs, none due, beside a program that only wakes
// on a 1 s timer, ten of each running at the same time for a minute. Each side is the
// median of its processes: on a virtual machine the cost of one process's wake-ups varies
// from process to process, by tens of percent when several wake at the same moment.
void MeasureIdleProcess(const std::string& build) {
  namespace fs = std::filesystem;
  constexpr int kProcesses = 10;
  std::vector<std::string> commands;
  for (int i = 0; i < kProcesses; ++i) {
    const std::string dir = MakeProgramFolder("process" + std::to_string(i), 1000);
    const std::string exe = dir + "ovsched";
    fs::copy_file(build + "/ovsched", exe, fs::copy_options::overwrite_existing);
    fs::create_directories(dir + "xdg/config");
    fs::create_directories(dir + "xdg/state");
    fs::create_directories(dir + "xdg/runtime");
    fs::permissions(dir + "xdg/runtime", fs::perms::owner_all);
    const std::string env = "XDG_CONFIG_HOME='" + dir + "xdg/config' XDG_STATE_HOME='" + dir +
                            "xdg/state' XDG_RUNTIME_DIR='" + dir + "xdg/runtime'";
    commands.push_back("cd '" + dir + "' && " + env + " exec '" + exe + "'");
  }
  // Started in turn across one second, each beside its baseline, so that no two wake at
  // the same moment and each pair wakes at nearly the same point of the second.
  std::vector<pid_t> ours, baselines;
  const auto spacing = std::chrono::microseconds(1000000 / (2 * kProcesses));
  for (int i = 0; i < kProcesses; ++i) {
    ours.push_back(Spawn(commands[static_cast<size_t>(i)]));
    std::this_thread::sleep_for(spacing);
    baselines.push_back(Spawn("exec '" + build + "/bench/idle_baseline'"));
    std::this_thread::sleep_for(spacing);
  }
  // The first pass reads the job files; the CPU time of the idle passes after it is what
  // a desktop pays every second. The scheduler does some work once a minute (it looks
  // whether the time zone changed), so the passes measured span one whole minute.
  constexpr int kSeconds = 60;
  std::this_thread::sleep_for(std::chrono::milliseconds(5 * 1000 + 500));
  auto cpu = [](const std::vector<pid_t>& pids) {
    std::vector<double> ns;
    for (pid_t pid : pids) ns.push_back(CpuNanoseconds(pid));
    return ns;
  };
  const std::vector<double> oursBefore = cpu(ours), baselinesBefore = cpu(baselines);
  std::this_thread::sleep_for(std::chrono::seconds(kSeconds));
  const std::vector<double> oursAfter = cpu(ours), baselinesAfter = cpu(baselines);
  std::vector<double> oursCpus, baselineCpus, oursKbs, baselineKbs;
  bool measured = true;
  for (int i = 0; i < kProcesses; ++i) {
    measured = measured && ours[i] > 0 && baselines[i] > 0 && oursBefore[i] >= 0 &&
               baselinesBefore[i] >= 0 && oursAfter[i] >= 0 && baselinesAfter[i] >= 0;
    oursCpus.push_back((oursAfter[i] - oursBefore[i]) / kSeconds);
    baselineCpus.push_back((baselinesAfter[i] - baselinesBefore[i]) / kSeconds);
    oursKbs.push_back(static_cast<double>(StatusKb(ours[i], "VmRSS")));
    baselineKbs.push_back(static_cast<double>(StatusKb(baselines[i], "VmRSS")));
  }
  for (int i = 0; i < kProcesses; ++i) {
    if (ours[i] > 0) End(ours[i]);
    if (baselines[i] > 0) End(baselines[i]);
  }
  const double oursCpu = Median(oursCpus), baselineCpu = Median(baselineCpus);
  const double oursKb = Median(oursKbs), baselineKb = Median(baselineKbs);
  const double ratio = oursCpu / baselineCpu;
  Report("idle process, CPU per pass (vs a 1 s timer)",
         Format("%.1f us", oursCpu / 1e3) + Format(" / %.1f us", baselineCpu / 1e3) +
             Format(" = %.2fx", ratio),
         "<= 1.5x", measured && ratio <= 1.5);
  const double extraMiB = (oursKb - baselineKb) / 1024.0;
  Report("idle process resident, 1,000 jobs (vs a sleeping program)",
         Format("%.2f MiB", oursKb / 1024.0) + Format(" / %.2f MiB", baselineKb / 1024.0) +
             Format(" = +%.2f MiB", extraMiB),
         "<= +2 MiB", oursKb >= 0 && baselineKb >= 0 && extraMiB <= 2);
}

}  // namespace

// The first argument is the build folder, which holds ovsched, ovstatus and
// bench/idle_baseline; the others, when given, name the groups to measure (walk, listing,
// refresh, idle), so that one figure can be measured alone.
int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: ovsched_compare BUILD-FOLDER [walk|listing|refresh|idle]...\n");
    return 2;
  }
  const std::string build = argv[1];
  const std::vector<std::string> groups(argv + 2, argv + argc);
  auto wanted = [&groups](const std::string& group) {
    return groups.empty() || std::find(groups.begin(), groups.end(), group) != groups.end();
  };
  ProgramDir = BenchDataDir();
  SkipPaths = BuildSkipPaths();
  InitializeDirectory();
  if (wanted("walk")) CompareWalk();
  if (wanted("listing")) CompareListing();
  if (wanted("refresh")) CompareRefresh(build);
  FinalizeDirectory();
  if (wanted("idle")) MeasureIdleProcess(build);
  return 0;
}
