#!/usr/bin/env bash
# Builds the web page (cmake --workflow --preset web) and tests it in headless Chromium, driven
# by playwright-core: over HTTP on 127.0.0.1 and from the unzipped folder on disk. The tests map
# each phrase on screen to its code with tests/table_dump from the native build given.
# Needs emscripten, Node.js with npm, unzip, and Chromium: QDRILL_CHROMIUM, else build/chromium
# (scripts/chromium.sh), else /usr/bin/chromium.
# Usage: scripts/web_check.sh [NATIVE_BUILD_DIR]   (default build/dev)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dump=${1:-$root/build/dev}/tests/table_dump
cd "$root"
[[ -x $dump ]] || { echo "no $dump: build the native tests first"; exit 1; }

cmake --workflow --preset web >/dev/null
(cd tests/web && npm ci --no-audit --no-fund --loglevel=error)

QDRILL_TABLE_DUMP=$(realpath "$dump")
export QDRILL_TABLE_DUMP
cd tests/web
node --test --test-concurrency=1 --test-reporter=spec
