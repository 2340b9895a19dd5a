#!/usr/bin/env bash
# Builds the web page and prints its weight (its scripts as written and as minified too), the
# time to its first question beside a bound (also with the CPU slowed four times) and where that
# time goes, phase by phase, the bytes of a first visit, the first question on a slow link from a
# host without compression and from one with gzip, and the time per answer in a long session, in
# headless Chromium (bench/web.mjs):
# figures with their targets, no verdict. Needs Node.js with npm, the Debian packages below, and
# headless Chromium as scripts/web/web_check.sh finds it (build/chromium, from
# scripts/web/chromium.sh). Takes about two minutes on a two-core machine at a load of 1.
# Usage: bench/web.sh   (QDRILL_BENCH=start or first stops early; RUNS=N sets the runs)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/lib/debian_packages.sh"
# The web build (build_site.py is Python), and a font for the page to be laid out in.
needs cmake make emscripten esbuild python3 fonts-dejavu-core
cd "$root"
scripts/web/node_check.sh
cmake --workflow --preset web >/dev/null
(cd tests/web && npm ci --no-audit --no-fund --loglevel=error)
node bench/web.mjs
