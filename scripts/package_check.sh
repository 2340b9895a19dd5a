#!/usr/bin/env bash
# Builds the Debian package, has lintian check it (no error, no warning), checks its fields and
# documents, unpacks it into a scratch root, runs both installed programs with the word end and
# renders both installed manual pages; fails if anything is missing or wrong.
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

if findings=$(lintian --fail-on error,warning "$deb" 2>&1); then
    echo "lintian: no error, no warning"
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
