#!/usr/bin/env bash
# Builds everything and runs every test: the normal build, the browser page
# in chromium against it, then the whole native suite again under the
# address and undefined-behaviour sanitizers.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test
jobs=$(nproc)

cmake --preset default >/dev/null
cmake --build --preset default -j "$jobs"
ctest --preset default -j "$jobs"

# The page, built with emscripten apart from the native builds, and its
# tests in chromium against the zebfix just built.
JOBS=$jobs scripts/web.sh
npm ci --prefix tests/browser --no-audit --no-fund --loglevel=error
ZEBFIX_BROWSER_REQUIRED=1 ctest --preset browser

cmake --preset sanitize >/dev/null
cmake --build --preset sanitize -j "$jobs"
ctest --preset sanitize -j "$jobs"

scripts/fuzz-smoke.sh 15
