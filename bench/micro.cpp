// Micro-benchmarks of the hot paths: the skip test, record parsing, cached size queries.
#include <benchmark/benchmark.h>

#include "BenchData.h"
#include "Directory.h"
#include "Paths.h"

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

}  // namespace

BENCHMARK_MAIN();
