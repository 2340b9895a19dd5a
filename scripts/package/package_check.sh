#!/usr/bin/env bash
# Builds the Debian package as a fresh clone gives it (scripts/package/debian_build.sh: the
# upstream tarball of the tracked files, then dpkg-buildpackage -us -uc with debian/ beside it,
# tests included) and checks it. Lintian, pedantic and informational tags included, may report
# only the tags that scripts/package/lintian_tags.sh allows for this machine's release. debian/
# must stand as wrap-and-sort -ast lays it out, and the changelog name the version and date of
# cmake/release.cmake (scripts/release_check.sh).
# The package, unpacked into a scratch root: its copyright and changelog, the hardening of both
# programs, both programs run with the word end, and both manual pages rendered without warnings
# and for the package's version. Last, the autopkgtest runs on this machine (autopkgtest's null
# runner, which installs the package; it is removed again if it was not installed before).
# Run as root, for the autopkgtest.
# Usage: scripts/package/package_check.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/scripts/lib/debian_packages.sh"
# devscripts gives hardening-check and wrap-and-sort, which needs python3-debian; faketime is
# the autopkgtest's; python3 runs unfortified_objects.py.
needs lintian devscripts python3-debian python3 autopkgtest faketime groff-base man-db \
    scripts/package/debian_build.sh scripts/release_check.sh
cd "$root"

status=0
fail() { echo "$*"; status=1; }

. scripts/package/lintian_tags.sh

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

changes=$(scripts/package/debian_build.sh "$work")
source_tree=$(ls -d "$work"/qcode-drill-*/)
deb=$(ls "$work"/qcode-drill_*.deb)
tests_passed=$(grep -c '^ *[0-9]*/[0-9]* Test *#[0-9]*: .* Passed' "$work/dpkg-buildpackage.log" || true)
if ((tests_passed > 0)); then
    echo "dpkg-buildpackage -us -uc: source and binary packages built, $tests_passed tests passed"
else
    fail "dpkg-buildpackage -us -uc: no test ran"
fi

# Tags come on standard output; standard error only has lintian's notes on how it was run.
findings=$(lintian -I --pedantic "$changes" 2>/dev/null) || fail "lintian failed"
lintian_verdict "$(basename "$changes")" "$findings" "$(host_release)" ||
    fail "lintian reports more than the tags allowed"

# debian/ stands as wrap-and-sort -ast lays it out, as sponsors ask.
relayout=$(wrap-and-sort -ast --dry-run)
[[ -z $relayout ]] || fail "wrap-and-sort -ast would change: $relayout"
echo "debian/: as wrap-and-sort -ast lays it out"

# The package's version and time stamps are the changelog's; CMake gives a build without it the
# same, from cmake/release.cmake.
scripts/release_check.sh || fail "debian/changelog and cmake/release.cmake differ"
version=$(dpkg-parsechangelog -S Version)
upstream=${version%-*}

unpacked=$work/unpacked
dpkg-deb -x "$deb" "$unpacked"
doc=$unpacked/usr/share/doc/qcode-drill
grep -q '^License: Expat$' "$doc/copyright" || fail "copyright: no Expat licence"
zcat "$doc/changelog.Debian.gz" | cmp -s - debian/changelog ||
    fail "changelog.Debian.gz is not debian/changelog"

# Fortify can only be seen at work where a call's size is known; so its flag is looked for in
# how every object was compiled.
unfortified=$(scripts/package/unfortified_objects.py "$source_tree"/obj-*/compile_commands.json)
[[ -z $unfortified ]] || fail "compiled without -D_FORTIFY_SOURCE=2: $unfortified"

prompt='Napiste Q znacku patriacu nasledujucemu vyrazu:'
for program in malkor velkor; do
    binary=$unpacked/usr/bin/$program

    # The hardening of Debian's own packages (dpkg-buildflags with hardening=+all).
    hardening=$(hardening-check --verbose "$binary" || true)
    for feature in "Position Independent Executable" "Stack protected" "Read-only relocations" \
                   "Immediate binding"; do
        grep -q "^ $feature: yes" <<<"$hardening" || fail "$program: $feature: not yes"$'\n'"$hardening"
    done
    # Built with _FORTIFY_SOURCE, the programs make no call that it could guard: the one
    # candidate hardening-check finds is the memcpy with which std::string copies its
    # characters, whose length the compiler cannot know. Any other unguarded function fails the
    # check.
    unguarded=$(sed -n 's/^\tunprotected: //p' <<<"$hardening" | sort -u | tr '\n' ' ')
    if grep -q "^ Fortify Source functions: yes" <<<"$hardening"; then
        fortify="fortified calls"
    elif [[ $unguarded == "memcpy " ]]; then
        fortify="built with _FORTIFY_SOURCE=2, no call it could guard (memcpy of unknown length only)"
    else
        fail "$program: unguarded functions: ${unguarded:-none named}"$'\n'"$hardening"
        continue
    fi
    echo "$program: PIE, stack protector, read-only relocations, immediate binding; $fortify"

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
    # groff -ww warns of anything dubious; any word on stderr fails the check. The page's footer
    # names the version of CMake's project, which must be the package's.
    warnings=$(zcat "$page" | groff -ww -b -z -man -Tutf8 2>&1)
    rendered=$(MANWIDTH=80 man -l "$page" 2>&1)
    if [[ -n $warnings || $rendered != *NAME*"$program"*SYNOPSIS*DESCRIPTION*"EXIT STATUS"*EXAMPLES* ]]; then
        fail "$program.1: $warnings"
    elif [[ $(tail -n 1 <<<"$rendered") != *"qcode-drill $upstream "* ]]; then
        fail "$program.1: not for version $upstream: $(tail -n 1 <<<"$rendered")"
    else
        echo "$program.1: renders without warnings, for qcode-drill $upstream"
    fi
done

# The autopkgtest, on this machine; the package is removed again unless it was here before.
absent_before=$(missing_packages qcode-drill)
if autopkgtest "$changes" -- null >"$work/autopkgtest.log" 2>&1; then
    sed -n 's/^\([a-z-]*\) *PASS$/autopkgtest: \1 passed/p' "$work/autopkgtest.log" | sort -u
else
    cat "$work/autopkgtest.log"
    fail "autopkgtest failed"
fi
if [[ -n $absent_before ]]; then
    purged=$(apt_get purge -y qcode-drill 2>&1) || fail "purging qcode-drill:"$'\n'"$purged"
fi
exit $status
