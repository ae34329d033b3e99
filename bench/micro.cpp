// Micro-benchmarks of the hot paths: the skip test, record parsing, cached size queries
// and the idle pass, each beside its baseline (Baselines.h); run.sh divides the two.
#include <benchmark/benchmark.h>

#include <unordered_map>

#include "BenchData.h"
#include "Baselines.h"
#include "directory/Directory.h"
#include "paths/Paths.h"
#include "sched/DueRules.h"
#include "sched/Sched_main.h"
#include "rtl/DateTime.h"

namespace {

// A walk tests each path as it builds it, so the paths tested are in the cache: a thousand
// of them, each tested a thousand times. (A million paths read from memory once each
// measured the memory more than the test.)
constexpr int kSkipTestRepeats = 1000;

void BM_SkipTest(benchmark::State& state) {
  ProgramDir = BenchDataDir();
  SkipPaths = BuildSkipPaths();
  const std::vector<std::string> paths = MakeSkipTestPaths(1000);
  size_t skipped = 0;
  for (auto _ : state) {
    for (int repeat = 0; repeat < kSkipTestRepeats; ++repeat)
      for (const std::string& path : paths) skipped += IsSkippedPath(path);
  }
  benchmark::DoNotOptimize(skipped);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * paths.size()) *
                          kSkipTestRepeats);
}
BENCHMARK(BM_SkipTest)->Unit(benchmark::kMillisecond);

void BM_SkipTestBaseline(benchmark::State& state) {
  const std::vector<std::string> paths = MakeSkipTestPaths(1000);
  size_t skipped = 0;
  for (auto _ : state) {
    for (int repeat = 0; repeat < kSkipTestRepeats; ++repeat)
      for (const std::string& path : paths)
        skipped += EndsWithLowerCasedSuffix(path, "system32/config/");
  }
  benchmark::DoNotOptimize(skipped);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * paths.size()) *
                          kSkipTestRepeats);
}
BENCHMARK(BM_SkipTestBaseline)->Unit(benchmark::kMillisecond);

void BM_RecordParse(benchmark::State& state) {
  const std::vector<std::string> records = MakeEntryRecords(100000);
  size_t bytes = 0;
  for (const std::string& record : records) bytes += record.size();
  size_t seen = 0;
  for (auto _ : state) {
    for (const std::string& record : records) {
      Tokens tokens(record);
      seen += tokens.Get("type").size() + tokens.Get("name").size();
    }
  }
  benchmark::DoNotOptimize(seen);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_RecordParse)->Unit(benchmark::kMillisecond);

void BM_RecordParseBaseline(benchmark::State& state) {
  const std::vector<std::string> records = MakeEntryRecords(100000);
  size_t bytes = 0;
  for (const std::string& record : records) bytes += record.size();
  size_t seen = 0;
  for (auto _ : state) {
    for (const std::string& record : records) seen += SplitAtTopLevelCommas(record).size();
  }
  benchmark::DoNotOptimize(seen);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_RecordParseBaseline)->Unit(benchmark::kMillisecond);

void BM_CachedSizeQuery(benchmark::State& state) {
  InitializeDirectory();
  const std::string folder = "/home/alice/Documents/Archive 2024";
  (*DirSizeCache)[folder + "/|"] = FolderTotals{123456789.0, 321};
  int32_t count = 0;
  for (auto _ : state) benchmark::DoNotOptimize(GetDirSize(folder, 1, count, ""));
  FinalizeDirectory();
}
BENCHMARK(BM_CachedSizeQuery);

void BM_CachedSizeQueryBaseline(benchmark::State& state) {
  std::unordered_map<std::string, double> sizes;
  for (int i = 0; i < 1000; ++i) sizes["/home/alice/folder " + std::to_string(i) + "/|"] = i;
  const std::string key = "/home/alice/Documents/Archive 2024/|";
  sizes[key] = 123456789.0;
  for (auto _ : state) benchmark::DoNotOptimize(sizes.find(key));
}
BENCHMARK(BM_CachedSizeQueryBaseline);

// One pass that refreshes nothing: the probe of the backup application and the due test of
// every scheduled job, none of them due. The store holds a line for every job and 10,000
// lines of other command lines, so a lookup that grew with the store would show.
void BM_IdlePass(benchmark::State& state) {
  const int jobs = static_cast<int>(state.range(0));
  ProgramDir = MakeProgramFolder("idle" + std::to_string(jobs), jobs);
  JobsDir = ProgramDir + "Backup Jobs/";
  BackupAppMutexName = "QuckkyIpyds_3j44730z137";
  InitializeDirectory();
  InitializeSchedMain();
  UseSchedulerDateSettings();
  SetClock([] { return EncodeDate(2026, 12, 16) + EncodeTime(12, 0, 0, 0); });

  std::string store;
  for (int j = 0; j < jobs; ++j)
    store += "/bin/true job" + std::to_string(j) + "=2026-12-14 03:00:00\r\n";
  for (int j = 0; j < 10000; ++j) store += "/usr/bin/other" + std::to_string(j) + "=2026-12-01\r\n";
  LastRuns->SetText(store);
  RefreshCountdown = 1;
  RefreshJobList();  // the first pass reads the job files; the measured ones do not
  if (static_cast<int>(ScheduledJobs->size()) != jobs) state.SkipWithError("jobs not read");

  for (auto _ : state) {
    RefreshJobList();
    RunDueJobs();
  }
  SetClock(nullptr);
  FinalizeDirectory();
}
BENCHMARK(BM_IdlePass)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_IdlePassBaseline(benchmark::State& state) {
  std::vector<BaselineJob> jobs(static_cast<size_t>(state.range(0)));
  for (size_t j = 0; j < jobs.size(); ++j) {
    jobs[j] = {"/bench/Backup Jobs/job" + std::to_string(j) + ".ovj", "0000000", "03:00:00",
               "/bin/true job" + std::to_string(j), 3 * 3600000, 12 * 3600000};
  }
  int due = 0;
  for (auto _ : state) due += CountDueBaselineJobs(jobs, 12 * 3600000);
  benchmark::DoNotOptimize(due);
}
BENCHMARK(BM_IdlePassBaseline)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
