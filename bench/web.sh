#!/usr/bin/env bash
# Builds the web page and prints its weight (its scripts as written and as minified too), the
# time to its first question beside a bound and where that time goes, phase by phase, the bytes
# of a first visit, the first question on a slow link from a host without compression and from one
# with gzip, and the time per answer in a long session, in headless Chromium (bench/web.mjs):
# figures with their targets, no verdict. Needs what scripts/web/web_check.sh needs. Takes about a
# minute on a two-core machine at a load of 6.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/web/node_check.sh
cmake --workflow --preset web >/dev/null
(cd tests/web && npm ci --no-audit --no-fund --loglevel=error)
node bench/web.mjs
