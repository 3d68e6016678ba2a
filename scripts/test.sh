#!/usr/bin/env bash
# Builds everything and runs every test: the normal build, the browser page
# in chromium against it, the native suite built with clang, then the whole
# native suite again under the address and undefined-behaviour sanitizers.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test
# The C++ files as .clang-format lays them out, before anything is built.
scripts/check-format.sh
jobs=$(nproc)

cmake --preset default >/dev/null
cmake --build --preset default -j "$jobs"
# The DOS reference (label dos) and the card under the kernel's vfat (label
# vfat) must run here: dosbox, qemu or the kernel missing is a failure.
ZEBFIX_DOSBOX_REQUIRED=1 ZEBFIX_VFAT_REQUIRED=1 ctest --preset default -j "$jobs"

# The page, built with emscripten apart from the native builds, and its
# tests in chromium against the zebfix just built.
JOBS=$jobs scripts/web.sh
# The registry may drop a connection now and then.
for try in 1 2 3; do
  npm ci --prefix tests/browser --no-audit --no-fund --loglevel=error && break
  [ "$try" -lt 3 ] || exit 1
  sleep 10
done
ZEBFIX_BROWSER_REQUIRED=1 ctest --preset browser

# The same unit and end-to-end tests built with clang, which warns where
# g++ does not (warnings are errors here too); the DOS reference and the card
# were run above and are not required again.
cmake --preset clang >/dev/null
cmake --build --preset clang -j "$jobs"
ctest --preset clang -j "$jobs"

cmake --preset sanitize >/dev/null
cmake --build --preset sanitize -j "$jobs"
ctest --preset sanitize -j "$jobs"

scripts/fuzz-smoke.sh 15
