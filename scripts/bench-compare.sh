#!/usr/bin/env bash
# Runs the benchmarks of two builds in turn, in one run on one machine, and
# prints for each figure the best median and the best fastest repetition
# of each build, with the benchmark's counters (the runs' ratios to their
# stdio floors, the terminal displays' bytes):
#   scripts/bench-compare.sh OLD_BUILD_DIR NEW_BUILD_DIR [ROUNDS]
# Each round runs every benchmark of the old build, then of the new one, so
# that a change in the machine's load falls on both. A build that lacks a
# benchmark program is skipped for it.
set -euo pipefail
old=$1 new=$2 rounds=${3:-3}
programs=(bench_ui bench_run bench_startup bench_terminal)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

for _ in $(seq "$rounds"); do
  for build in old new; do
    dir=$old
    [ "$build" = new ] && dir=$new
    for program in "${programs[@]}"; do
      [ -x "$dir/bench/$program" ] || continue
      "$dir/bench/$program" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
        2>/dev/null | grep -E '^BM_.*_(median|min) ' | sed "s/^/$build /" >>"$out/lines" || true
    done
  done
done

# build name time unit cpu unit iterations counters...: per build and name
# the line with the lowest time (all of one name share a unit).
awk '{ key = $2 " " $1; t = $3 + 0
       if (!(key in best) || t < best[key]) { best[key] = t; line[key] = $0 } }
     END { for (k in line) print line[k] }' "$out/lines" | sort -k2,2 -k1,1r |
  awk '{ printf "%-4s %-44s %10s %-2s", $1, $2, $3, $4
         for (i = 8; i <= NF; ++i) printf " %s", $i
         printf "\n" }'
