#!/usr/bin/env bash
# Runs velkor under luit in a pseudo-terminal with a UTF-8 locale, as a learner at a UTF-8
# terminal does, and checks that the Windows-1250 punctuation arrives as UTF-8: the ellipsis, both
# quotation marks and the en dash, and no raw Windows-1250 byte. faketime holds the clock, which
# seeds the draws, at a second whose first questions bring all four marks; a run without luit
# checks that first.
# Usage: scripts/native/luit_check.sh [BUILD_DIR]   (default build/dev)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/scripts/lib/debian_packages.sh"
# bsdutils gives script, which runs luit in a pseudo-terminal. luit 2.0 takes the place of the
# older copy that x11-utils carries, which apt then removes.
needs luit faketime bsdutils
velkor=${1:-$root/build/dev}/velkor
moment='2026-12-15 00:00:30'

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'x\nx\nx\nx\nx\nx\nx\nx\nend\n' >"$work/answers"

# Counts the lines of file $1 that hold the bytes $2 (printf escapes).
holds() { LC_ALL=C grep -c "$(printf '%b' "$2")" "$1" || true; }

# A luit older than 2.0, such as the 1.1.1 that x11-utils carries, knows no CP1250 and shows
# blanks; say so rather than report the marks missing.
command -v luit >/dev/null || { echo "luit: not found: install Debian's package luit (2.0)"; exit 1; }
version=$(luit -V 2>&1 | sed -n '1s/^luit - \([0-9][0-9.]*\).*/\1/p')
if [[ -z $version ]] || ! printf '2.0\n%s\n' "$version" | sort -V -C; then
    echo "luit: $(command -v luit) is ${version:-of a version older than 2.0 (it does not say)}," \
         "too old for CP1250: install Debian's package luit (2.0)"
    exit 1
fi

status=0
faketime -f "$moment" "$velkor" <"$work/answers" >"$work/raw"
for byte in '\x85' '\x84' '\x93' '\x96'; do
    if [[ $(holds "$work/raw" "$byte") -eq 0 ]]; then
        echo "luit: the session at $moment lacks the byte $byte, so it cannot show the conversion"
        exit 1
    fi
done

# luit discards what was typed before it set the terminal up, so, as a learner does, type only
# once the first question is on the screen.
mkfifo "$work/keys"
LC_ALL=C.UTF-8 timeout 60 faketime -f "$moment" script -qec "luit -encoding CP1250 -- '$velkor'" /dev/null \
    <"$work/keys" >"$work/shown" &
exec 3>"$work/keys"
for ((i = 0; i < 200; ++i)); do
    grep -q 'Napiste' "$work/shown" && break
    sleep 0.1
done
cat "$work/answers" >&3
exec 3>&-
wait $! || true
grep -q 'Vysledy:' "$work/shown" || { echo "luit: the session did not end with the tally"; cat -v "$work/shown"; exit 1; }
for mark in 'ellipsis \xe2\x80\xa6' 'opening quotation mark \xe2\x80\x9e' \
            'closing quotation mark \xe2\x80\x9c' 'en dash \xe2\x80\x93'; do
    if [[ $(holds "$work/shown" "${mark##* }") -gt 0 ]]; then
        echo "luit: ${mark% *} shown as UTF-8"
    else
        echo "luit: ${mark% *} missing"; status=1
    fi
done
# A raw Windows-1250 byte is no valid UTF-8.
if iconv -f UTF-8 -t UTF-8 "$work/shown" >/dev/null 2>&1; then
    echo "luit: no raw Windows-1250 byte"
else
    echo "luit: bytes that are no UTF-8 reached the terminal"; status=1
fi
exit $status
