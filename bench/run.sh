#!/usr/bin/env bash
# Pipes 200,000 answers into the release build of malkor and into the plain-C drill beside it,
# and prints for each: questions per second, write calls per judged question, read calls and
# bytes per read, and peak memory. Then it pipes one token of 1 GiB into malkor and prints its
# peak memory beside that of the session above. The calls are counted by strace over a tenth of
# the answers, since tracing every call of the whole session would take most of the run. Takes
# about 10 seconds on a two-core machine; a line on standard error marks each stage.
# Usage: bench/run.sh   (ANSWERS=N answers, RUNS=N timed runs of each program)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/lib/debian_packages.sh"
# The release build and the plain-C drill; strace counts the calls, GNU time the peak memory.
needs cmake make g++ gcc strace time

answers=${ANSWERS:-200000}
runs=${RUNS:-11}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --workflow --preset release >/dev/null
cc -O2 -std=c11 -o "$work/plain_drill" "$root/bench/plain_drill.c"

# Right codes, wrong codes and odd case, a few to a line, then the word end.
awk -v n="$answers" 'BEGIN {
    split("qra QRB qRg qrl QRM xyz qrn qro qrp QRQ qrs qrt qru qrv qrx qrz qsb qsl qso qsp qsv qsx qsy qtc qth qtr qzf", c, " ")
    for (i = 0; i < n; ++i) printf "%s%s", c[i % 27 + 1], (i % 3 == 2 ? "\n" : " ")
    print "end"
}' >"$work/answers"
counted=$((answers / 10))
head -n $((counted / 3)) "$work/answers" >"$work/counted"
echo end >>"$work/counted"
counted=$((counted / 3 * 3))

# Wall time of one run, in nanoseconds.
elapsed() {
    local start end
    start=$(date +%s%N)
    "$1" <"$work/answers" >/dev/null
    end=$(date +%s%N)
    echo $((end - start))
}

# The runs of the two programs take turns, so that a busy spell of the machine hits both alike.
declare -A times
for ((i = 0; i < runs; ++i)); do
    echo "timing: run $((i + 1)) of $runs" >&2
    times[malkor]+="$(elapsed "$root/build/release/malkor") "
    times[plain_drill]+="$(elapsed "$work/plain_drill") "
done

declare -A peaks
report() {
    local name=$1 program=$2
    local median writes reads bytes
    median=$(tr ' ' '\n' <<<"${times[$name]}" | grep . | sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}')
    strace -f -c -o "$work/$name.strace" -e trace=read,write "$program" <"$work/counted" >/dev/null
    writes=$(awk '$NF == "write" {print $4}' "$work/$name.strace")
    reads=$(awk '$NF == "read" {print $4}' "$work/$name.strace")
    peaks[$name]=$( { /usr/bin/time -f %M "$program" <"$work/answers" >/dev/null; } 2>&1)
    bytes=$(wc -c <"$work/counted")
    awk -v name="$name" -v q=$((answers + 1)) -v ns="$median" -v w="$writes" -v r="$reads" \
        -v judged="$counted" -v bytes="$bytes" -v peak="${peaks[$name]}" 'BEGIN {
        printf "%-12s %9.0f questions/s   %.4f writes/judged (%d writes)   %d reads (%.0f bytes/read)   peak %d KiB\n",
            name, q / (ns / 1e9), w / judged, w, r, bytes / r, peak
    }'
}

echo "counting calls and memory" >&2
echo "$answers answers; median of $runs runs each; calls counted over $counted answers"
report malkor "$root/build/release/malkor"
report plain_drill "$work/plain_drill"

# One token of 1 GiB without white space, made in a pipe so that it never lands on disk.
echo "one token of 1 GiB" >&2
token_peak=$( { head -c 1073741824 /dev/zero | tr '\0' q | /usr/bin/time -f %M "$root/build/release/malkor" >/dev/null; } 2>&1)
echo "malkor, one token of 1 GiB: peak $token_peak KiB (the session above: ${peaks[malkor]} KiB)"
