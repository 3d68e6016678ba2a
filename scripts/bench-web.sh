#!/usr/bin/env bash
# The browser page's size, where its bytes go, and its time from navigation
# to window.zebfix.run ready, over fresh loads in headless Chromium.
# Needs the page (scripts/web.sh) and the browser tests' package (npm ci in
# tests/browser).
# Usage: scripts/bench-web.sh [PAGE] [LOADS]   (default: build-web/zebfix.html, 20)
set -euo pipefail
cd "$(dirname "$0")/.."
exec node bench/web_page.mjs "$@"
