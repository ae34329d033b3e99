#!/bin/sh
# Runs the benchmarks and prints one table: each figure beside its baseline, the ratio, the
# target, and whether it is met. Every target is a ratio to a baseline measured in the same
# run, so that it holds on any machine.
set -eu
build=${1:-build/linux}
rows=$(mktemp)
trap 'rm -f "$rows"' EXIT

# Google Benchmark figures, from its CSV (name,iterations,real_time,cpu_time,time_unit,...):
# the median CPU time of each benchmark over repetitions run in random order, so that a
# benchmark and its baseline share whatever else the machine is doing. CPU time: the hot
# paths never wait.
"$build/bench/ovsched_bench" --benchmark_format=csv --benchmark_repetitions=9 \
    --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true 2>/dev/null |
  awk -F, '
    $1 ~ /_median"?$/ {
      name = $1; gsub(/"/, "", name); sub(/_median$/, "", name); cpu[name] = $4; unit[name] = $5
    }
    function ratio(figure, ours, base, target,   r) {
      if (cpu[ours] == "" || cpu[base] == "") { printf "%s\tnot measured\t<= %sx\tno\n", figure, target; return }
      r = cpu[ours] / cpu[base]
      printf "%s\t%.3g %s / %.3g %s = %.2fx\t<= %sx\t%s\n", figure, cpu[ours], unit[ours], cpu[base], unit[base], r, target, (r <= target ? "yes" : "no")
    }
    END {
      ratio("record parse (vs splitting at commas)", "BM_RecordParse", "BM_RecordParseBaseline", 3)
      ratio("cached size query (vs one map find)", "BM_CachedSizeQuery", "BM_CachedSizeQueryBaseline", 3)
      ratio("skip test (vs one suffix compare)", "BM_SkipTest", "BM_SkipTestBaseline", 2)
      ratio("idle pass, 1,000 jobs (vs reading the fields)", "BM_IdlePass/1000", "BM_IdlePassBaseline/1000", 3)
      # The cost of a job in a pass of 10,000 jobs against the same in a pass of 100.
      if (cpu["BM_IdlePass/100"] != "" && cpu["BM_IdlePass/10000"] != "") {
        low = cpu["BM_IdlePass/100"] / 100 * 1000; high = cpu["BM_IdlePass/10000"] / 10000 * 1000
        r = high / low
        printf "idle pass, cost per job (10,000 vs 100 jobs)\t%.1f ns / %.1f ns = %.2fx\t<= 1.5x\t%s\n", high, low, r, (r <= 1.5 ? "yes" : "no")
      }
    }' >>"$rows"

echo "measuring; the idle process alone takes a minute" >&2
"$build/bench/ovsched_compare" "$build" >>"$rows"

printf '%-58s %-42s %-10s %s\n' figure "ours / baseline = ratio" target met
awk -F'\t' '{ printf "%-58s %-42s %-10s %s\n", $1, $2, $3, $4 }' "$rows"
met=$(awk -F'\t' '$4 == "yes"' "$rows" | wc -l)
missed=$(awk -F'\t' '$4 == "no"' "$rows" | wc -l)
echo "targets: $met met, $missed missed"
