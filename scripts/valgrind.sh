#!/usr/bin/env bash
# Runs both programs under valgrind memcheck on a scripted session, once ending with the word end
# and once at the end of input; fails on any memory error or leak of any kind.
# Usage: scripts/valgrind.sh [BUILD_DIR]   (default build/dev)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/dev}

session='qra Qrb QRG\nqsl. qsoo END End\n\n\t\xe1\x80\xff qrz\n'
status=0
for program in malkor velkor; do
    for ending in 'end\n' ''; do
        label="$program, $( [[ -n $ending ]] && echo 'word end' || echo 'end of input')"
        if printf "$session$ending" | valgrind -q --error-exitcode=99 --leak-check=full \
            --show-leak-kinds=all --errors-for-leak-kinds=all \
            --suppressions="$root/scripts/valgrind.supp" "$build/$program" >/dev/null; then
            echo "valgrind: $label: clean"
        else
            echo "valgrind: $label: FAILED"
            status=1
        fi
    done
done
exit $status
