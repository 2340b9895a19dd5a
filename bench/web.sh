#!/usr/bin/env bash
# Builds the web page and prints its weight and the time to its first question in headless
# Chromium (bench/web.mjs). Needs what scripts/web_check.sh needs. Takes about half a minute.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
cmake --workflow --preset web >/dev/null
(cd tests/web && npm ci --no-audit --no-fund --loglevel=error)
node bench/web.mjs
