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

if [[ -z ${QDRILL_CHROMIUM:-} ]]; then
    QDRILL_CHROMIUM=$root/build/chromium/usr/lib/chromium/chromium-headless-shell
    [[ -x $QDRILL_CHROMIUM ]] || QDRILL_CHROMIUM=/usr/bin/chromium
fi
[[ -x $QDRILL_CHROMIUM ]] || { echo "no Chromium: run scripts/chromium.sh as root"; exit 1; }

cmake --workflow --preset web >/dev/null
(cd tests/web && npm ci --no-audit --no-fund --loglevel=error)

export QDRILL_CHROMIUM QDRILL_TABLE_DUMP=$(realpath "$dump") QDRILL_SITE=$root/build/web/site
cd tests/web
node --test --test-concurrency=1 --test-reporter=spec
