#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time
# on a copy of its seed corpus (with its dictionary, fuzz/dict/<target>.dict,
# when it has one), after replaying every input that once crashed it
# (fuzz/regressions/<target>/). The long runs are scripts/fuzz-long.sh.
# Usage: scripts/fuzz-smoke.sh [seconds per target, default 20]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for target in patch msgbox keyscript options; do
  binary=build-fuzz/fuzz/fuzz_$target
  if [ -d fuzz/regressions/$target ] && [ -n "$(ls -A fuzz/regressions/$target)" ]; then
    "$binary" fuzz/regressions/$target/* >/dev/null 2>&1 || {
      echo "fuzz_$target: a regression input fails again"; exit 1; }
  fi
  mkdir -p "$work/$target"
  cp fuzz/corpus/$target/* "$work/$target/"
  dict=()
  [ -f fuzz/dict/$target.dict ] && dict=(-dict=fuzz/dict/$target.dict)
  echo "fuzz_$target: ${seconds}s"
  "$binary" -max_total_time="$seconds" -print_final_stats=0 -artifact_prefix="$work/" \
    "${dict[@]}" "$work/$target" >"$work/$target.log" 2>&1 || {
      tail -n 40 "$work/$target.log"; echo "fuzz_$target found a fault"; exit 1; }
  grep -E '^Done' "$work/$target.log" || true
done
