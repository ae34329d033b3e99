// Micro-benchmarks of the hot paths: the skip test, record parsing, cached size queries.
#include <benchmark/benchmark.h>

#include "BenchData.h"
#include "directory/Directory.h"
#include "paths/Paths.h"
#include "sched/DueRules.h"
#include "sched/Sched_main.h"
#include "rtl/DateTime.h"

namespace {

void BM_SkipTest(benchmark::State& state) {
  ProgramDir = BenchDataDir();
  SkipPaths = BuildSkipPaths();
  const std::vector<std::string> paths = MakeSkipTestPaths(1000000);
  size_t skipped = 0;
  for (auto _ : state) {
    for (const std::string& path : paths) skipped += IsSkippedPath(path);
  }
  benchmark::DoNotOptimize(skipped);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * paths.size()));
}
BENCHMARK(BM_SkipTest)->Unit(benchmark::kMillisecond);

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

void BM_CachedSizeQuery(benchmark::State& state) {
  InitializeDirectory();
  const std::string folder = "/home/alice/Documents/Archive 2024";
  (*DirSizeCache)[folder + "/|"] = 123456789.0;
  (*DirCountCache)[folder + "/|"] = 321;
  int32_t count = 0;
  for (auto _ : state) benchmark::DoNotOptimize(GetDirSize(folder, 1, count, ""));
  FinalizeDirectory();
}
BENCHMARK(BM_CachedSizeQuery);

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

}  // namespace

BENCHMARK_MAIN();
