#!/usr/bin/env bash
# Builds the libFuzzer target (Clang, AddressSanitizer, UndefinedBehaviorSanitizer) and fuzzes the
# drill loop from the seed corpus in fuzz/corpus; fails on any finding.
# Usage: scripts/native/fuzz.sh [SECONDS]   (default 60)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/scripts/lib/debian_packages.sh"
needs cmake make clang libclang-rt-dev
seconds=${1:-60}
cd "$root"

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

# New inputs and any crashing one go to a scratch folder; the seed corpus is only read.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/corpus"
if ! build/fuzz/fuzz/quiz_fuzz -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$work/" "$work/corpus" fuzz/corpus 2>"$work/log"; then
    tail -n 40 "$work/log"
    for crash in "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$work"/oom-*; do
        [[ -e $crash ]] && { echo "input: $crash"; od -c "$crash" | head -n 20; }
    done
    echo "fuzz: FAILED"
    exit 1
fi
grep -E '^stat::number_of_executed_units' "$work/log" || true
echo "fuzz: no finding in $seconds s"
