// The soak test (Linux): the real scheduler over 10,000 job files, 1,000 of them (or STARTS)
// scheduled to fall due one after another, while the backup application's mutex is held,
// so that every pass reads every job file. It watches the rhythm of the passes, the start
// of every job, the scheduler's memory and its run history (every line reads, no start is
// recorded twice, and the history with its rotation stays under 2 MiB), and fails when one
// of them goes wrong.
//
//   ovsched_soak BUILD_DIR [SECONDS [STARTS]]     (10 minutes, 1,000 starts by default)
#include <fcntl.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "directory/Directory.h"
#include "history/History.h"
#include "sched/Sched_main.h"
#include "platform/Mutex.h"
#include "rtl/DateTime.h"
#include "support/JobFile.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kJobFiles = 10000;
constexpr char kBackupAppMutex[] = "QuckkyIpyds_3j44730z137";

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env,
            const std::string& errFile) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  for (const std::string& pair : env) putenv(const_cast<char*>(pair.c_str()));
  if (!errFile.empty()) dup2(open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  execv(argv[0], argv.data());
  _exit(127);
}

// Resident memory of a process in kB, from /proc.
long ResidentKB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string key;
  long value = -1;
  while (status >> key) {
    if (key == "VmRSS:") {
      status >> value;
      return value;
    }
    status.ignore(1 << 20, '\n');
  }
  return -1;
}

// User and system CPU seconds of a process, from /proc.
double CpuSeconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i)
    if (i == 14 || i == 15) ticks += std::stod(field);
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<size_t>(p * values.size()))];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s BUILD_DIR [SECONDS [STARTS]]\n", argv[0]);
    return 2;
  }
  const std::string build = fs::absolute(argv[1]).string();
  const int duration = argc > 2 ? std::atoi(argv[2]) : 600;
  if (duration < 180) {
    std::fprintf(stderr, "soak: at least 180 seconds\n");
    return 2;
  }
  // Every job file is scheduled at most once; one in every kJobFiles / kScheduled is.
  const int kScheduled = argc > 3 ? std::atoi(argv[3]) : 1000;
  if (kScheduled < 2 || kScheduled > kJobFiles || kJobFiles % kScheduled != 0) {
    std::fprintf(stderr, "soak: STARTS divides %d\n", kJobFiles);
    return 2;
  }
  LoadLowerCaseTable();
  LoadRegionalSettings();
  UseSchedulerDateSettings();

  // The windows must not run into midnight.
  int h, n, s, ms;
  DecodeTime(Now(), h, n, s, ms);
  if ((h * 3600 + n * 60 + s) + duration + 120 >= 86400) {
    std::printf("soak: waiting for midnight, so that no window runs into it\n");
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::seconds(86400 - (h * 3600 + n * 60 + s) + 5));
  }

  const std::string root = build + "/soak-run/";
  fs::remove_all(root);
  const std::string program = root + "program/", jobs = program + "Backup Jobs/";
  const std::string out = root + "out.txt";
  fs::create_directories(jobs);
  for (const char* folder : {"config", "run", "state"}) fs::create_directory(root + folder);
  fs::permissions(root + "run", fs::perms::owner_all);
  fs::copy_file(build + "/ovsched", program + "ovsched");

  // 10,000 job files; one in ten is scheduled, their windows opening one after another
  // from 45 seconds after the start to a minute before the end.
  const TDateTime start = Now();
  const double startOfDay = (start - std::floor(start)) * 86400;
  const double first = 45, last = duration - 60;
  std::map<std::string, double> due;  // tag -> the second of the day its window opens
  for (int i = 0; i < kJobFiles; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "job%05d", i);
    const int k = i / (kJobFiles / kScheduled);
    const bool scheduled = i % (kJobFiles / kScheduled) == 0;
    Items items = {{"name", name}, {"do_schedule", scheduled ? "1" : "0"}};
    if (scheduled) {
      due[name] = std::floor(startOfDay + first + (last - first) * k / (kScheduled - 1));
      items.insert(items.end(),
                   {{"days", "1111111"},
                    {"time", FormatDateTime("hh:nn:ss", due[name] / 86400)},
                    {"cmd", "\"" + build + "/tests/job_probe\" \"" + out + "\" " + name}});
    }
    if (!WriteJobFile(jobs + name + ".ovj", ScheduleRecord(items))) return 1;
  }

  const std::vector<std::string> env = {"XDG_CONFIG_HOME=" + root + "config",
                                        "XDG_RUNTIME_DIR=" + root + "run",
                                        "XDG_STATE_HOME=" + root + "state"};
  // The soak holds the backup application's mutex itself, for the whole run.
  setenv("XDG_RUNTIME_DIR", (root + "run").c_str(), 1);
  auto backupApp = std::make_unique<platform::NamedMutex>(kBackupAppMutex);
  if (backupApp->AlreadyExists()) return 1;

  // Every refreshing pass opens every job file: the opens of one of them mark the passes.
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  inotify_add_watch(watch, (jobs + "job00001.ovj").c_str(), IN_OPEN);

  const Clock::time_point began = Clock::now();
  const double beganOfDay = (Now() - std::floor(start)) * 86400;
  const pid_t scheduler = Spawn({program + "ovsched"}, env, root + "stderr.txt");
  std::printf("soak: %d job files, %d scheduled, %d s; the backup application runs\n", kJobFiles,
              kScheduled, duration);
  std::fflush(stdout);

  std::vector<double> passes;                       // seconds after the start
  std::vector<std::pair<double, long>> memory;      // seconds, kB
  std::map<std::string, std::vector<double>> seen;  // tag -> when each start was seen
  size_t outRead = 0;
  std::string pending;
  double lastSample = -10;
  bool alive = true;
  while (Seconds(Clock::now() - began) < duration) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const double now = Seconds(Clock::now() - began);
    char events[4096];
    for (ssize_t got; (got = read(watch, events, sizeof events)) > 0;)
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(events + at);
        if (event->mask & IN_OPEN) passes.push_back(now);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    if (std::ifstream in{out, std::ios::binary}) {
      in.seekg(static_cast<std::streamoff>(outRead));
      std::string more((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      outRead += more.size();
      pending += more;
      for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1))
        seen[pending.substr(0, std::min(end, pending.find('|')))].push_back(now);
    }
    if (now - lastSample >= 5) {
      lastSample = now;
      memory.emplace_back(now, ResidentKB(scheduler));
    }
    int status;
    if (waitpid(scheduler, &status, WNOHANG) == scheduler) {
      alive = false;
      break;
    }
  }
  const double cpu = alive ? CpuSeconds(scheduler) : 0;
  backupApp.reset();
  if (alive) {
    kill(scheduler, SIGTERM);
    waitpid(scheduler, nullptr, 0);
  }

  // The rhythm of the passes while every pass reads every job file.
  std::vector<double> gaps;
  for (size_t i = 1; i < passes.size(); ++i) gaps.push_back(passes[i] - passes[i - 1]);
  const double expected = duration - 1;
  const double p99 = Percentile(gaps, 0.99), worst = Percentile(gaps, 1.0);
  const bool rhythm = passes.size() >= 0.95 * expected && p99 <= 1.25;
  std::printf(
      "passes:  %zu in %d s; gap median %.3f s, 99%% %.3f s, longest %.3f s; CPU %.0f%%  %s\n",
      passes.size(), duration, Percentile(gaps, 0.5), p99, worst, 100 * cpu / duration,
      rhythm ? "ok" : "FAILED");

  // Every scheduled job started once, soon after its window opened.
  int missing = 0, twice = 0;
  std::vector<double> delays;
  for (const auto& [tag, at] : due) {
    const auto it = seen.find(tag);
    if (it == seen.end()) {
      ++missing;
      continue;
    }
    if (it->second.size() > 1) ++twice;
    delays.push_back(it->second[0] - (at - beganOfDay));
  }
  const bool starts = missing == 0 && twice == 0 && Percentile(delays, 1.0) <= 3.0;
  std::printf(
      "starts:  %zu of %d; %d missing, %d twice; seen after its time: median %.2f s, "
      "longest %.2f s  %s\n",
      due.size() - missing, kScheduled, missing, twice, Percentile(delays, 0.5),
      Percentile(delays, 1.0), starts ? "ok" : "FAILED");

  // Memory: the last minutes against the first ones after a minute of warming up.
  auto average = [&memory](double from, double to) {
    double sum = 0;
    int count = 0;
    for (const auto& [at, kb] : memory)
      if (at >= from && at < to) sum += kb, ++count;
    return count ? sum / count : 0.0;
  };
  const double early = average(60, 180), late = average(duration - 120, duration + 1);
  long peak = 0;
  for (const auto& sample : memory) peak = std::max(peak, sample.second);
  const bool flat = early > 0 && late <= early + 1024;
  std::printf("memory:  %.0f kB after the first minute, %.0f kB at the end, peak %ld kB  %s\n",
              early, late, peak, flat ? "ok" : "FAILED");

  // The run history: whole lines that all read, no start twice, and with its rotation
  // under 2 MiB however many starts it recorded.
  const auto fileSize = [](const std::string& path) {
    std::error_code error;
    const uintmax_t size = fs::file_size(path, error);
    return error ? 0 : size;
  };
  const uintmax_t historyBytes =
      fileSize(program + kHistoryFileName) + fileSize(program + kOldHistoryFileName);
  const std::vector<HistoryEntry> history = ReadHistory(program);
  size_t historyLines = 0;
  for (const char* name : {kOldHistoryFileName, kHistoryFileName}) {
    std::ifstream in(program + name, std::ios::binary);
    historyLines += static_cast<size_t>(std::count(std::istreambuf_iterator<char>(in),
                                                   std::istreambuf_iterator<char>(), '\n'));
  }
  std::map<std::string, int> recorded;
  int recordedTwice = 0;
  for (const HistoryEntry& entry : history)
    if (entry.event == HistoryEvent::kJobStarted && ++recorded[entry.jobFile] == 2) ++recordedTwice;
  const bool historyOk = historyBytes < (2u << 20) && history.size() == historyLines &&
                         !recorded.empty() && recordedTwice == 0;
  std::printf("history: %ju bytes in both files, %zu lines, %zu that do not read, %zu starts "
              "recorded, %d twice  %s\n",
              historyBytes, historyLines, historyLines - history.size(), recorded.size(),
              recordedTwice, historyOk ? "ok" : "FAILED");

  const std::string errors = [&] {
    std::ifstream in(root + "stderr.txt");
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }();
  std::printf("process: %s; reports: %s\n", alive ? "ran throughout" : "ENDED EARLY",
              errors.empty() ? "none" : errors.c_str());
  const bool ok = rhythm && starts && flat && historyOk && alive && errors.empty();
  std::printf("soak: %s\n", ok ? "clean" : "FAILED");
  if (ok) fs::remove_all(root);
  return ok ? 0 : 1;
}
