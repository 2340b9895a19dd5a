#!/usr/bin/env bash
# Cross-builds the Windows programs (cmake --workflow --preset windows), unpacks the zip and runs
# both programs under Wine: a piped session to the word end and one to the end of input, each with
# status 0, CR LF line ends, phrases from the program's own table and verdicts and a tally that
# fit them (tests/transcript_check, from the native build given). velkor's session must show the
# four Windows-1250 bytes unchanged. A file after end is left to the next reader. Both programs
# keep ASLR (high-entropy too) and DEP. One wineserver serves every run.
# Usage: scripts/native/windows_check.sh [NATIVE_BUILD_DIR]   (default build/dev)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/scripts/lib/debian_packages.sh"
# MinGW-w64 builds the programs, and its objdump reads their flags.
needs cmake make g++-mingw-w64-x86-64-posix wine64 unzip
checker=${1:-$root/build/dev}/tests/transcript_check
cd "$root"
[[ -x $checker ]] || { echo "no $checker: build the native tests first"; exit 1; }

cmake --workflow --preset windows >/dev/null
zip=(build/windows/qcode-drill-*-win64.zip)
work=$(mktemp -d)
wineserver=/usr/lib/wine/wineserver64
export WINEPREFIX=$work/prefix WINEDEBUG=-all
trap '"$wineserver" -k 2>/dev/null; "$wineserver" -w 2>/dev/null; rm -rf "$work"' EXIT
unzip -q "${zip[0]}" -d "$work"
dir=$(echo "$work"/qcode-drill-*-win64)
for file in malkor.exe velkor.exe README.txt LICENSE; do
    [[ -f $dir/$file ]] || { echo "windows: $file missing from $(basename "${zip[0]}")"; exit 1; }
done
echo "windows: $(basename "${zip[0]}") holds malkor.exe, velkor.exe, README.txt and LICENSE"

status=0
# Address space layout randomisation, with 64-bit entropy, and data-execution prevention.
for program in malkor velkor; do
    flags=$(x86_64-w64-mingw32-objdump -p "$dir/$program.exe" | sed -n '/^DllCharacteristics/,/^[A-Z]/p')
    missing=()
    for flag in DYNAMIC_BASE HIGH_ENTROPY_VA NX_COMPAT; do
        grep -qw "$flag" <<<"$flags" || missing+=("$flag")
    done
    if ((${#missing[@]})); then
        echo "windows: $program.exe lacks ${missing[*]}:"$'\n'"$flags"; status=1
    else
        echo "windows: $program.exe has DYNAMIC_BASE, HIGH_ENTROPY_VA and NX_COMPAT"
    fi
done

wine=/usr/lib/wine/wine64
# Set the new prefix up before any run, and wait until its set-up has ended: otherwise the first
# program finishes it and Wine's notices land on that program's standard error.
"$wine" wineboot --init >"$work/wineboot.log" 2>&1 || true
"$wineserver" --wait
if [[ ! -f $WINEPREFIX/system.reg ]]; then
    echo "windows: Wine did not set up its prefix:"; cat "$work/wineboot.log"; exit 1
fi
# One wineserver for every run, stopped on exit. Left to itself, each run's wineserver lingers a
# few seconds after the program ends and then shuts down; a run that starts just then races it.
"$wineserver" --persistent

# Answers: right codes of either table, wrong ones, odd case, a long token; several to a line.
# Seeded with any second of 2026 to 2040, msvcrt's rand brings all four Windows-1250 bytes to
# velkor's screen within 777 draws, so 1000 answers always show them.
words=(qra QRB qRz xyz qso qso. qtr qrk qsv qaz END End qrzzzzzzzzzzzz)
for ((i = 0; i < 1000; ++i)); do
    separator=' '
    ((i % 3 == 2)) && separator=$'\n'
    printf '%s%s' "${words[i % ${#words[@]}]}" "$separator"
done >"$work/to_end_of_input"
{ cat "$work/to_end_of_input"; printf 'end\nqra\n'; } >"$work/to_word_end"

# Says what a run that failed left: its status, its standard error and the end of its output.
report_run() {
    echo "windows: $1: $2"
    echo "  exit status: $3"
    echo "  standard error:"; sed 's/^/    /' "$work/err"
    echo "  last lines of standard output:"; tail -n 8 "$work/out" | cat -v | sed 's/^/    /'
}

marks_shown=0
for program in malkor velkor; do
    for ending in word_end end_of_input; do
        run_status=0
        "$wine" "$dir/$program.exe" <"$work/to_$ending" >"$work/out" 2>"$work/err" || run_status=$?
        if ((run_status != 0)); then
            report_run "$program, $ending" "exit status not 0" "$run_status"; status=1; continue
        fi
        if [[ -s $work/err ]]; then
            report_run "$program, $ending" "wrote on standard error" "$run_status"; status=1; continue
        fi
        printf 'windows: %s, ' "$ending"
        "$checker" "$program" "$work/to_$ending" "$work/out" || status=1
        if [[ $program == velkor ]]; then
            shown=1
            for byte in '\x85' '\x84' '\x93' '\x96'; do
                LC_ALL=C grep -q "$(printf '%b' "$byte")" "$work/out" ||
                    { echo "windows: velkor, $ending: the byte $byte never came out"; status=1; shown=0; }
            done
            ((marks_shown += shown))
        fi
    done
done
if ((marks_shown == 2)); then
    echo "windows: velkor wrote the bytes 0x85, 0x84, 0x93 and 0x96 as they are stored"
fi

# A file with CR LF line ends: what follows the word end is left for the next reader.
printf 'qra\r\nend\r\nqrb\r\nend\r\n' >"$work/two_sessions"
rest=$( { "$wine" "$dir/malkor.exe" >/dev/null; od -An -c; } <"$work/two_sessions" | tr -s ' ')
if [[ $rest == ' \r \n q r b \r \n e n d \r \n' ]]; then
    echo "windows: a file after end is left to the next reader"
else
    echo "windows: after end the next reader found:$rest"; status=1
fi
exit $status
