#!/usr/bin/env bash
# Builds the Debian package, has lintian check it (no tag at all, pedantic and informational ones
# included), checks its fields and documents, unpacks it into a scratch root, checks the hardening
# of both installed programs, runs them with the word end and renders both installed manual pages;
# fails if anything is missing or wrong. Needs lintian, devscripts (hardening-check), dpkg-dev,
# groff-base and man-db.
# Usage: scripts/package_check.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

cmake --workflow --preset deb
debs=(build/release/*.deb)
[[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || { echo "expected one .deb in build/release"; exit 1; }
deb=${debs[0]}
dpkg-deb --info "$deb"

status=0
fail() { echo "$*"; status=1; }

# Tags come on standard output; standard error only has lintian's notes on how it was run.
findings=$(lintian -i -I --pedantic "$deb" 2>/dev/null) || fail "lintian failed"
if [[ -z $findings ]]; then
    echo "lintian -i -I --pedantic: no tag"
else
    fail "lintian:"$'\n'"$findings"
fi

field() { dpkg-deb --field "$deb" "$1"; }
[[ $(field Maintainer) =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || fail "Maintainer has no name and e-mail address: $(field Maintainer)"
[[ $(field Suggests) == luit ]] || fail "Suggests is not luit: $(field Suggests)"

# The package's time stamps are the changelog's date, for the changelog's version.
changelog=packaging/changelog
epoch=$(sed -n 's/^set(QDRILL_RELEASE_EPOCH \([0-9]*\))$/\1/p' CMakeLists.txt)
[[ $(dpkg-parsechangelog -l "$changelog" -S Timestamp) == "$epoch" ]] ||
    fail "$changelog is not dated QDRILL_RELEASE_EPOCH ($epoch)"
[[ $(dpkg-parsechangelog -l "$changelog" -S Version) == "$(field Version)" ]] ||
    fail "$changelog is not for version $(field Version)"

unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"
doc=$unpacked/usr/share/doc/qcode-drill
grep -q '^License: Expat$' "$doc/copyright" || fail "copyright: no Expat licence"
zcat "$doc/changelog.gz" | cmp -s - "$changelog" || fail "changelog.gz is not $changelog"
prompt='Napiste Q znacku patriacu nasledujucemu vyrazu:'
for program in malkor velkor; do
    binary=$unpacked/usr/bin/$program

    # The hardening of Debian's own packages (dpkg-buildflags with hardening=+all).
    hardening=$(hardening-check --verbose "$binary" || true)
    for feature in "Position Independent Executable" "Stack protected" "Read-only relocations" \
                   "Immediate binding"; do
        grep -q "^ $feature: yes" <<<"$hardening" || fail "$program: $feature: not yes"$'\n'"$hardening"
    done
    # Fortify guards the calls whose sizes the compiler knows; a memcpy whose size it cannot know
    # stays unguarded, and is named here. Any other unguarded function fails the check.
    unguarded=$(sed -n 's/^\tunprotected: //p' <<<"$hardening" | sort -u | tr '\n' ' ')
    if grep -q "^ Fortify Source functions: yes" <<<"$hardening"; then
        echo "$program: PIE, stack protector, read-only relocations, immediate binding; fortified"
    elif [[ $unguarded == "memcpy " ]]; then
        echo "$program: PIE, stack protector, read-only relocations, immediate binding; fortified" \
             "but for memcpy, whose size the compiler could not know"
    else
        fail "$program: unguarded functions: ${unguarded:-none named}"$'\n'"$hardening"
    fi

    if ! output=$(printf 'end\n' | "$binary"); then
        fail "$program: exit status not 0"; continue
    fi
    lines=$(printf '%s\n' "$output" | wc -l)
    tally=$(printf '%s\n' "$output" | tail -n 3)
    if [[ $(head -n 1 <<<"$output") == "$prompt" && $lines -eq 5 && $tally == $'Vysledy:\nOK  0\nZLE 0' ]]; then
        echo "$program: runs, tally with zeros, status 0"
    else
        fail "$program: unexpected output:"$'\n'"$output"
    fi

    page=$unpacked/usr/share/man/man1/$program.1.gz
    # groff -ww warns of anything dubious; any word on stderr fails the check.
    warnings=$(zcat "$page" | groff -ww -b -z -man -Tutf8 2>&1)
    rendered=$(MANWIDTH=80 man -l "$page" 2>&1)
    if [[ -z $warnings && $rendered == *NAME*"$program"*SYNOPSIS*DESCRIPTION*"EXIT STATUS"*EXAMPLES* ]]; then
        echo "$program.1: renders without warnings"
    else
        fail "$program.1: $warnings"
    fi
done
exit $status
