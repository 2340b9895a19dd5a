#!/usr/bin/env bash
# Runs both programs under valgrind memcheck: a scripted session ending with the word end, one
# ending at the end of input, one writing into a full standard output and one reading a directory;
# fails on any memory error or leak of any kind.
# Usage: scripts/native/valgrind.sh [BUILD_DIR]   (default build/dev)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/scripts/lib/debian_packages.sh"
needs valgrind
build=${1:-$root/build/dev}

session='qra Qrb QRG\nqsl. qsoo END End\n\n\t\xe1\x80\xff qrz qrzzzzzzzzzzzzzzzzzzzzz\n'

# Runs one program under memcheck: check PROGRAM LABEL INPUT OUTPUT. valgrind's own status 99
# marks a finding; the drill's 1 is expected after a failed read or write.
check() {
    local program=$1 label=$2 input=$3 output=$4 status=0
    valgrind -q --error-exitcode=99 --leak-check=full --show-leak-kinds=all \
        --errors-for-leak-kinds=all --suppressions="$root/scripts/native/valgrind.supp" \
        "$build/$program" <"$input" >"$output" 2>"$work/log" || status=$?
    if [[ $status -ne 99 ]] && ! grep -q '^==' "$work/log"; then
        echo "valgrind: $program, $label: clean"
    else
        echo "valgrind: $program, $label: FAILED"; cat "$work/log"
        failed=1
    fi
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '%b' "${session}end\n" >"$work/word_end"
printf '%b' "$session" >"$work/end_of_input"
failed=0
for program in malkor velkor; do
    check "$program" "word end" "$work/word_end" /dev/null
    check "$program" "end of input" "$work/end_of_input" /dev/null
    check "$program" "full output" "$work/word_end" /dev/full
    check "$program" "directory input" / /dev/null
done
exit $failed
