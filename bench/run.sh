#!/bin/sh
# Runs the benchmarks and prints one table: each figure, its target, and whether it is met.
set -eu
build=${1:-build/linux}
rows=$(mktemp)
trap 'rm -f "$rows"' EXIT

# Google Benchmark figures, from its CSV: name,iterations,real_time,cpu_time,time_unit,
# bytes_per_second,items_per_second,...
"$build/bench/ovsched_bench" --benchmark_format=csv --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true 2>/dev/null |
  awk -F, '
    $1 ~ /_median"?$/ {
      name = $1; gsub(/"/, "", name); sub(/_median$/, "", name)
      if (name == "BM_SkipTest")
        printf "skip test\t%.1f M paths/s\t>= 30 M paths/s\t%s\n", $7 / 1e6, ($7 >= 30e6 ? "yes" : "no")
      else if (name == "BM_RecordParse")
        printf "record parse\t%.0f MB/s\t>= 150 MB/s\t%s\n", $6 / 1e6, ($6 >= 150e6 ? "yes" : "no")
      else if (name == "BM_CachedSizeQuery")
        printf "cached size query\t%.0f ns\t<= 150 ns\t%s\n", $3, ($3 <= 150 ? "yes" : "no")
      else if (name ~ /^BM_IdlePass\//) {
        # CPU time: a pass has no waits, and other load on the machine blurs wall time.
        split(name, part, "/"); pass[part[2]] = $4
        if (part[2] == 1000)
          printf "idle pass, 1,000 jobs\t%.1f us\t<= 100 us\t%s\n", $4, ($4 <= 100 ? "yes" : "no")
      }
      else if (name ~ /^BM_/)
        print name "\t" $3 " " $5 "\t-\t-"
    }
    END {
      # The cost of one more job, between 100 and 1,000 jobs and between 1,000 and 10,000.
      if (pass[100] != "" && pass[10000] != "") {
        low = (pass[1000] - pass[100]) / 900 * 1000; high = (pass[10000] - pass[1000]) / 9000 * 1000
        ratio = high > low ? high / low : low / high
        printf "idle pass, cost per job 100..10,000\t%.0f ns / %.0f ns = %.2fx\t<= 2x apart\t%s\n", low, high, ratio, (ratio <= 2 ? "yes" : "no")
      }
    }' >>"$rows"

echo "measuring; the idle process alone takes a minute" >&2
"$build/bench/ovsched_compare" "$build/ovsched" >>"$rows"

printf '%-36s %-40s %-18s %s\n' figure measured target met
awk -F'\t' '{ printf "%-36s %-40s %-18s %s\n", $1, $2, $3, $4 }' "$rows"
met=$(awk -F'\t' '$4 == "yes"' "$rows" | wc -l)
missed=$(awk -F'\t' '$4 == "no"' "$rows" | wc -l)
echo "targets: $met met, $missed missed"
