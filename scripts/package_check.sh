#!/usr/bin/env bash
# Builds the Debian package, unpacks it into a scratch root, runs both installed programs with the
# word end and renders both installed manual pages; fails if anything is missing or wrong.
# Usage: scripts/package_check.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

cmake --workflow --preset deb
debs=(build/release/*.deb)
[[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || { echo "expected one .deb in build/release"; exit 1; }
deb=${debs[0]}
dpkg-deb --info "$deb"

unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"

status=0
prompt='Napiste Q znacku patriacu nasledujucemu vyrazu:'
for program in malkor velkor; do
    binary=$unpacked/usr/bin/$program
    if ! output=$(printf 'end\n' | "$binary"); then
        echo "$program: exit status not 0"; status=1; continue
    fi
    lines=$(printf '%s\n' "$output" | wc -l)
    tally=$(printf '%s\n' "$output" | tail -n 3)
    if [[ $(head -n 1 <<<"$output") == "$prompt" && $lines -eq 5 && $tally == $'Vysledy:\nOK  0\nZLE 0' ]]; then
        echo "$program: runs, tally with zeros, status 0"
    else
        echo "$program: unexpected output:"; printf '%s\n' "$output"; status=1
    fi

    page=$unpacked/usr/share/man/man1/$program.1.gz
    # groff -ww warns of anything dubious; any word on stderr fails the check.
    warnings=$(zcat "$page" | groff -ww -b -z -man -Tutf8 2>&1)
    rendered=$(MANWIDTH=80 man -l "$page" 2>&1)
    if [[ -z $warnings && $rendered == *NAME*"$program"*SYNOPSIS*DESCRIPTION*"EXIT STATUS"*EXAMPLES* ]]; then
        echo "$program.1: renders without warnings"
    else
        echo "$program.1: $warnings"; status=1
    fi
done
exit $status
