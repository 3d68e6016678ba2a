#!/usr/bin/env bash
# Long fuzzing runs, by hand (CI runs only scripts/fuzz-smoke.sh): every
# target for the given time on the given number of parallel workers, each
# on a corpus kept between runs in build-fuzz/corpus/<target>/ (seeded from
# fuzz/corpus/), with its dictionary. Inputs that crash a target are kept in
# build-fuzz/crashes/<target>/; copy one to fuzz/regressions/<target>/ with
# its fix.
# Usage: scripts/fuzz-long.sh [seconds per target, default 600] [workers, default all cores]
#        [targets, default all]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
workers=${2:-$(nproc)}
shift $(( $# < 2 ? $# : 2 ))
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(patch msgbox keyscript options)

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$workers"

status=0
for target in "${targets[@]}"; do
  corpus=build-fuzz/corpus/$target
  crashes=build-fuzz/crashes/$target
  mkdir -p "$corpus" "$crashes"
  cp -n fuzz/corpus/$target/* "$corpus/"
  dict=()
  [ -f fuzz/dict/$target.dict ] && dict=(-dict=fuzz/dict/$target.dict)
  echo "fuzz_$target: ${seconds}s on $workers workers"
  # -fork keeps going after a crash, so one run finds every fault it can.
  build-fuzz/fuzz/fuzz_$target -fork="$workers" -ignore_crashes=1 -max_total_time="$seconds" \
    -artifact_prefix="$crashes/" "${dict[@]}" "$corpus" >"build-fuzz/$target.log" 2>&1 || true
  grep -E 'DONE|INFO: fuzzed' "build-fuzz/$target.log" | tail -n 1 || true
  if [ -n "$(ls -A "$crashes")" ]; then
    echo "fuzz_$target: inputs that fail are in $crashes"
    status=1
  fi
done
exit $status
