#!/usr/bin/env bash
# Builds the web page (cmake --workflow --preset web) and tests it over HTTP on 127.0.0.1, from
# the unzipped folder on disk and behind nginx and Apache: the learner's scenarios in every engine
# (Chromium through playwright-core, Firefox through puppeteer-core over WebDriver BiDi, WebKit
# through selenium-webdriver with WebKitGTK's MiniBrowser on an Xvfb display of its own, and a
# real Chromium 92), and what only Chromium's driver can show in Chromium alone. The tests map each
# phrase on screen to its code with tests/table_dump from the native build given. Every wait has
# a time limit, and so has each test. WebKit's driver and browser, and its Xvfb, write their logs
# into build/web-logs, which a failed start prints. Every process a test starts ends with it; what a
# test file that crashed left behind ends with the run, said on standard error.
# Needs Node.js with npm, the Debian packages below (a font for the pages to be laid out in, the
# hosts and their certificates' tools among them), and Chromium: QDRILL_CHROMIUM, else
# build/chromium (scripts/web/chromium.sh), else /usr/bin/chromium. QDRILL_ENGINES names the
# engines of the learner's scenarios (default: all four).
# Usage: scripts/web/web_check.sh [NATIVE_BUILD_DIR]   (default build/dev)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/scripts/lib/debian_packages.sh"
needs cmake make emscripten esbuild python3 unzip firefox-esr webkit2gtk-driver xvfb \
    fonts-dejavu-core nginx-light apache2 openssl libnss3-tools
dump=${1:-$root/build/dev}/tests/table_dump
cd "$root"
[[ -x $dump ]] || { echo "no $dump: build the native tests first"; exit 1; }

scripts/web/node_check.sh
cmake --workflow --preset web >/dev/null
(cd tests/web && npm ci --no-audit --no-fund --loglevel=error)
scripts/web/old_chromium.sh

QDRILL_TABLE_DUMP=$(realpath "$dump")
export QDRILL_TABLE_DUMP
QDRILL_LOG_DIR=$root/build/web-logs
export QDRILL_LOG_DIR
rm -rf "$QDRILL_LOG_DIR"
mkdir -p "$QDRILL_LOG_DIR"
# Each process the tests start carries this run's mark in its environment, by which the run ends
# any that is still running when it ends, whatever ended the test that started it.
QDRILL_RUN=web-check-$$-$(date +%s%N)
export QDRILL_RUN
end_leftovers() {
    local environ vars left=()
    for environ in /proc/[0-9]*/environ; do
        [[ ${environ//[^0-9]/} != "$$" ]] && mapfile -d '' vars 2>/dev/null < "$environ" || continue
        if [[ $'\n'"$(printf '%s\n' "${vars[@]}")" == *$'\n'"QDRILL_RUN=$QDRILL_RUN"$'\n'* ]]; then
            left+=("${environ//[^0-9]/}")
        fi
    done
    if ((${#left[@]})); then
        echo "web_check.sh: ending what the tests left running: $(ps -o comm= -p "$(IFS=,; echo "${left[*]}")" | sort | uniq -c | xargs)" >&2
        kill -KILL "${left[@]}" 2>/dev/null || true
    fi
}
trap end_leftovers EXIT

# Each test has its own time limit (tests/web/fixtures.mjs); a file ends once its tests have,
# whatever handle it still holds.
cd tests/web
node --test --test-concurrency=2 --test-force-exit --test-reporter=spec
