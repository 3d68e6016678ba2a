#!/usr/bin/env bash
# Builds zebfix and the example inputbox, then runs zebfix on a freshly
# generated demo drive C:.
# Extra arguments go to zebfix (for example --display braille).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh build
cmake --preset default >/dev/null
cmake --build --preset default --target zebfix inputbox
exec build/zebfix --demo "$@"
