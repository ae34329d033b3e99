#!/bin/sh
# Runs the benchmarks and prints one table: each figure beside its baseline, the ratio, the
# target, and whether it is met. Every target is a ratio to a baseline measured in the same
# run, so that it holds on any machine.
set -eu
build=${1:-build/linux}
rows=$(mktemp)
trap 'rm -f "$rows"' EXIT

# Google Benchmark figures, from its CSV (name,iterations,real_time,cpu_time,time_unit,...):
# CPU time, as the hot paths never wait. Each of five processes runs every benchmark three
# times, in rounds of a random order; a figure's ratio is the median of its rounds' ratios,
# so that a benchmark and its baseline share whatever else the machine was doing, and no
# one process's placement of code and data in memory (which alone moves a figure by tens of
# percent here) decides it.
for process in 1 2 3 4 5; do
  "$build/bench/ovsched_bench" --benchmark_format=csv --benchmark_repetitions=3 \
      --benchmark_enable_random_interleaving=true 2>/dev/null
done |
  awk -F, '
    function median(list, n,   i, j, t, a) {
      for (i = 1; i <= n; i++) a[i] = list[i]
      for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j - 1] > a[j]; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
      return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
    }
    # One row per repetition; the k-th row of a name is its k-th round.
    $1 !~ /^"?name/ && $1 !~ /_(mean|median|stddev|cv)"?$/ && $4 != "" {
      name = $1; gsub(/"/, "", name); runs[name]++; cpu[name, runs[name]] = $4; unit[name] = $5
    }
    # The median of the rounds of ours over base; with jobs, each side is the cost of one
    # job of a pass of that many (the figures are in microseconds).
    function ratio(figure, ours, base, target, oursJobs, baseJobs,   n, k, r, o, b, u) {
      n = runs[ours] < runs[base] ? runs[ours] : runs[base]
      if (n == 0) { printf "%s\tnot measured\t<= %sx\tno\n", figure, target; return }
      for (k = 1; k <= n; k++) {
        o[k] = cpu[ours, k]; b[k] = cpu[base, k]
        if (oursJobs) { o[k] = o[k] * 1000 / oursJobs; b[k] = b[k] * 1000 / baseJobs }
        r[k] = o[k] / b[k]
      }
      u = oursJobs ? "ns" : unit[ours]
      printf "%s\t%.3g %s / %.3g %s = %.2fx\t<= %sx\t%s\n", figure, median(o, n), u, median(b, n),
             u, median(r, n), target, (median(r, n) <= target ? "yes" : "no")
    }
    END {
      ratio("record parse (vs splitting at commas)", "BM_RecordParse", "BM_RecordParseBaseline", 3)
      ratio("cached size query (vs one map find)", "BM_CachedSizeQuery", "BM_CachedSizeQueryBaseline", 3)
      ratio("skip test (vs one suffix compare)", "BM_SkipTest", "BM_SkipTestBaseline", 2)
      ratio("idle pass, 1,000 jobs (vs reading the fields)", "BM_IdlePass/1000", "BM_IdlePassBaseline/1000", 3)
      # The cost of a job in a pass of 10,000 jobs against the same in a pass of 100.
      ratio("idle pass, cost per job (10,000 vs 100 jobs)", "BM_IdlePass/10000", "BM_IdlePass/100", 1.5, 10000, 100)
    }' >>"$rows"

echo "measuring; the idle process alone takes a minute" >&2
"$build/bench/ovsched_compare" "$build" >>"$rows"

printf '%-58s %-42s %-10s %s\n' figure "ours / baseline = ratio" target met
awk -F'\t' '{ printf "%-58s %-42s %-10s %s\n", $1, $2, $3, $4 }' "$rows"
met=$(awk -F'\t' '$4 == "yes"' "$rows" | wc -l)
missed=$(awk -F'\t' '$4 == "no"' "$rows" | wc -l)
echo "targets: $met met, $missed missed"
