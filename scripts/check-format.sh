#!/usr/bin/env bash
# Checks that every C++ file of the tree is formatted as the repository's
# .clang-format says; prints each line that differs and fails if any does.
# Usage: scripts/check-format.sh [file ...]   (default: every tracked file)
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -gt 0 ]; then
  printf '%s\0' "$@"
else
  git ls-files -z -- '*.cpp' '*.h'
fi | xargs -0 -r clang-format-14 --dry-run --Werror || {
  echo "check-format: files above differ from .clang-format; fix them with clang-format-14 -i" >&2
  exit 1
}
