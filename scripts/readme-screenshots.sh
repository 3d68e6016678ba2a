#!/usr/bin/env bash
# Makes the README's pictures from the machine's own screenshots: zebfix runs
# on a demo drive with a key script, and the pictures taken at its first two
# key waits (the welcome box, then the question about FILER) are kept.
# Usage: scripts/readme-screenshots.sh [BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}

if [ ! -x "$build/zebfix" ] || [ ! -x "$build/inputbox" ]; then
  scripts/install-deps.sh build
  cmake --preset default >/dev/null
  cmake --build --preset default --target zebfix inputbox
  build=build
fi

shots=$(mktemp -d)
trap 'rm -rf "$shots"' EXIT
# Proceed, Yes for Filer, No for Phone Book, Yes for HP Calc, OK.
"$build/zebfix" --demo --display none --screenshots "$shots" \
  --keys "Enter Enter Tab Enter Enter Enter" >/dev/null

mkdir -p docs
cp "$shots/0001.png" docs/welcome-box.png
cp "$shots/0002.png" docs/question-box.png

# The example input box with a name typed and the focus moved to Cancel by
# its hot key: the field, its cursor and the underlined hot keys show.
rm -f "$shots"/*.png "$shots"/*.txt
"$build/inputbox" --display none --screenshots "$shots" --keys '"Ada" Alt+C Esc' >/dev/null
cp "$shots/0005.png" docs/input-box.png
echo "Wrote docs/welcome-box.png, docs/question-box.png and docs/input-box.png"

# The browser page at the demo file's first question, when the page and the
# browser tests' package are there (scripts/web.sh; npm ci in tests/browser).
if [ -f build-web/zebfix.html ] && [ -d tests/browser/node_modules ]; then
  node tests/browser/page_screenshot.mjs build-web/zebfix.html docs/web-page.png
  echo "Wrote docs/web-page.png"
fi
