#!/usr/bin/env bash
# Builds the browser page: ZEBFIX and the simulated palmtop compiled with
# Debian's emscripten (installed when missing) into one file,
# build-web/zebfix.html, that works when opened from the disk. Prints the
# page's path as its last line.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh web
cmake --preset web >/dev/null
cmake --build --preset web -j "${JOBS:-$(nproc)}"
echo "$PWD/build-web/zebfix.html"
