#!/usr/bin/env bash
# Builds the web page (cmake --workflow --preset web) and tests it over HTTP on 127.0.0.1 and
# from the unzipped folder on disk: the whole suite in headless Chromium (playwright-core), and
# the main paths in Firefox (puppeteer-core over WebDriver BiDi) and WebKit (selenium-webdriver
# with WebKitGTK's MiniBrowser, which needs a display: xvfb-run). The tests map each phrase on
# screen to its code with tests/table_dump from the native build given. Every wait has a time
# limit, and so has each test.
# Needs Node.js with npm, the Debian packages below (a font for the pages to be laid out in, the
# hosts and their certificates' tools among them), and Chromium: QDRILL_CHROMIUM, else
# build/chromium (scripts/web/chromium.sh), else /usr/bin/chromium. QDRILL_ENGINES names the
# engines of the main paths (default: all three).
# Usage: scripts/web/web_check.sh [NATIVE_BUILD_DIR]   (default build/dev)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/scripts/lib/debian_packages.sh"
needs cmake make emscripten esbuild python3 unzip firefox-esr webkit2gtk-driver xvfb xauth \
    fonts-dejavu-core nginx-light apache2 openssl libnss3-tools
dump=${1:-$root/build/dev}/tests/table_dump
cd "$root"
[[ -x $dump ]] || { echo "no $dump: build the native tests first"; exit 1; }

scripts/web/node_check.sh
cmake --workflow --preset web >/dev/null
(cd tests/web && npm ci --no-audit --no-fund --loglevel=error)

QDRILL_TABLE_DUMP=$(realpath "$dump")
export QDRILL_TABLE_DUMP
cd tests/web
xvfb-run -a node --test --test-concurrency=1 --test-timeout=300000 --test-reporter=spec
