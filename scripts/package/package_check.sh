#!/usr/bin/env bash
# Builds the Debian package both ways and checks both: Debian's own way (the upstream tarball of
# the tracked files, then dpkg-buildpackage -us -uc on the unpacked tree with debian/ beside it,
# tests included) and CPack's (cmake --workflow --preset deb). Lintian, pedantic and
# informational tags included, may report only the tags that an upload to the archive alone can
# mend. Every field and every file of the two packages is compared (scripts/package/deb_compare.py): they
# may differ only where CPack cannot do as dpkg does. debian/ must stand as wrap-and-sort -ast
# lays it out. CPack's package is made once more from a copy whose debian/control has another
# layout (one line a field, a comment), and must carry the same fields. Each package is unpacked
# into a scratch root: the hardening of both programs, both programs run with the word end, and both
# manual pages rendered. Last, the autopkgtest runs on this machine against the package of
# dpkg-buildpackage (autopkgtest's null runner, which installs it; it is removed again if it was
# not installed before). Run as root, for the autopkgtest.
# Usage: scripts/package/package_check.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/scripts/lib/debian_packages.sh"
. "$root/scripts/lib/files.sh"
# devscripts gives hardening-check and wrap-and-sort, which needs python3-debian; faketime is
# the autopkgtest's; file and CPack's build make the second package, pyelftools reads both.
needs lintian devscripts python3-debian autopkgtest faketime groff-base man-db file \
    python3-pyelftools cmake make scripts/package/debian_build.sh
cd "$root"

status=0
fail() { echo "$*"; status=1; }

. scripts/package/lintian_tags.sh

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Debian's way, from the tracked files of this tree as a fresh clone would hold them.
changes=$(scripts/package/debian_build.sh "$work")
tree=$(ls -d "$work"/qcode-drill-*/)
debian_deb=$(ls "$work"/qcode-drill_*.deb)

# debhelper installs the copyright and changelog; the build must not install them too.
if grep -q '^-- Installing: .*/usr/share/doc/' "$work/dpkg-buildpackage.log"; then
    fail "dpkg-buildpackage: the CMake build installs documents that debhelper installs"
fi
tests=$(grep -c '^ *[0-9]*/[0-9]* Test *#[0-9]*: .* Passed' "$work/dpkg-buildpackage.log" || true)
echo "dpkg-buildpackage -us -uc: source and binary packages built, $tests tests passed"

# CPack's way.
# $1: the source tree; $2: its log. Prints the one .deb it made.
cpack_package() {
    (cd "$1" && cmake --workflow --preset deb) >"$2" 2>&1 || { tail -n 40 "$2"; exit 1; }
    local debs=("$1"/build/deb/*.deb)
    [[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || { echo "expected one .deb in $1/build/deb" >&2; exit 1; }
    echo "${debs[0]}"
}
cpack_deb=$(cpack_package "$root" "$work/cpack.log")

# Tags come on standard output; standard error only has lintian's notes on how it was run.
for target in "$changes" "$cpack_deb"; do
    name=$(basename "$target")
    [[ $target == "$cpack_deb" ]] && name="cpack: $name"
    findings=$(lintian -I --pedantic "$target" 2>/dev/null) || fail "$name: lintian failed"
    lintian_verdict "$name" "$findings" || fail "$name: lintian reports more than the tags allowed"
done

# What the two packagings share is written once, in debian/, so it must come out the same.
scripts/package/deb_compare.py "$debian_deb" "$cpack_deb" || fail "the two packages differ"

# debian/ stands as wrap-and-sort -ast lays it out, as sponsors ask.
relayout=$(wrap-and-sort -ast --dry-run)
[[ -z $relayout ]] || fail "wrap-and-sort -ast would change: $relayout"
echo "debian/: as wrap-and-sort -ast lays it out"

# The fields are read by dpkg's parser, whatever the layout of debian/control.
relaid=$work/relaid
copy_tracked "$relaid"
(cd "$relaid" && wrap-and-sort --max-line-length=200 &&
     sed -i 's/^Description:/# A comment, which dpkg skips.\n&/' debian/control)
relaid_deb=$(cpack_package "$relaid" "$work/relaid.log")
if [[ $(dpkg-deb --field "$relaid_deb") == "$(dpkg-deb --field "$cpack_deb")" ]]; then
    echo "cpack: the same fields from debian/control laid out one line a field, with a comment"
else
    fail "cpack: other fields from another layout of debian/control:"$'\n'"$(dpkg-deb --field "$relaid_deb")"
fi

# The package's time stamps are the changelog's date, for the changelog's version.
epoch=$(sed -n 's/^set(QDRILL_RELEASE_EPOCH \([0-9]*\))$/\1/p' CMakeLists.txt)
[[ $(dpkg-parsechangelog -S Timestamp) == "$epoch" ]] ||
    fail "debian/changelog is not dated QDRILL_RELEASE_EPOCH ($epoch)"
[[ $(dpkg-parsechangelog -S Version) == "$(dpkg-deb --field "$cpack_deb" Version)" ]] ||
    fail "debian/changelog is not for version $(dpkg-deb --field "$cpack_deb" Version)"

prompt='Napiste Q znacku patriacu nasledujucemu vyrazu:'
# $1: how the package was made; $2: the .deb; $3: the compile commands of its build.
check_package() {
    local name=$1 deb=$2 compile_commands=$3 unpacked
    unpacked=$(mktemp -d -p "$work")
    dpkg-deb -x "$deb" "$unpacked"

    local doc=$unpacked/usr/share/doc/qcode-drill
    grep -q '^License: Expat$' "$doc/copyright" || fail "$name: copyright: no Expat licence"
    zcat "$doc/changelog.Debian.gz" | cmp -s - debian/changelog ||
        fail "$name: changelog.Debian.gz is not debian/changelog"

    # Fortify can only be seen at work where a call's size is known; so its flag is looked for
    # in how every object was compiled.
    if grep '"command"' "$compile_commands" | grep -v -q -- '-D_FORTIFY_SOURCE=2'; then
        fail "$name: an object compiled without -D_FORTIFY_SOURCE=2"
    fi

    local program binary hardening feature unguarded output lines tally page warnings rendered
    for program in malkor velkor; do
        binary=$unpacked/usr/bin/$program

        # The hardening of Debian's own packages (dpkg-buildflags with hardening=+all).
        hardening=$(hardening-check --verbose "$binary" || true)
        for feature in "Position Independent Executable" "Stack protected" "Read-only relocations" \
                       "Immediate binding"; do
            grep -q "^ $feature: yes" <<<"$hardening" || fail "$name: $program: $feature: not yes"$'\n'"$hardening"
        done
        # Built with _FORTIFY_SOURCE, the programs make no call that it could guard: the one
        # candidate hardening-check finds is the memcpy with which std::string copies its
        # characters, whose length the compiler cannot know. Any other unguarded function fails
        # the check.
        unguarded=$(sed -n 's/^\tunprotected: //p' <<<"$hardening" | sort -u | tr '\n' ' ')
        if grep -q "^ Fortify Source functions: yes" <<<"$hardening"; then
            fortify="fortified calls"
        elif [[ $unguarded == "memcpy " ]]; then
            fortify="built with _FORTIFY_SOURCE=2, no call it could guard (memcpy of unknown length only)"
        else
            fail "$name: $program: unguarded functions: ${unguarded:-none named}"$'\n'"$hardening"
            continue
        fi
        echo "$name: $program: PIE, stack protector, read-only relocations, immediate binding; $fortify"

        if ! output=$(printf 'end\n' | "$binary"); then
            fail "$name: $program: exit status not 0"; continue
        fi
        lines=$(printf '%s\n' "$output" | wc -l)
        tally=$(printf '%s\n' "$output" | tail -n 3)
        if [[ $(head -n 1 <<<"$output") == "$prompt" && $lines -eq 5 && $tally == $'Vysledy:\nOK  0\nZLE 0' ]]; then
            echo "$name: $program: runs, tally with zeros, status 0"
        else
            fail "$name: $program: unexpected output:"$'\n'"$output"
        fi

        page=$unpacked/usr/share/man/man1/$program.1.gz
        # groff -ww warns of anything dubious; any word on stderr fails the check.
        warnings=$(zcat "$page" | groff -ww -b -z -man -Tutf8 2>&1)
        rendered=$(MANWIDTH=80 man -l "$page" 2>&1)
        if [[ -z $warnings && $rendered == *NAME*"$program"*SYNOPSIS*DESCRIPTION*"EXIT STATUS"*EXAMPLES* ]]; then
            echo "$name: $program.1: renders without warnings"
        else
            fail "$name: $program.1: $warnings"
        fi
    done
}
check_package dpkg-buildpackage "$debian_deb" "$(ls "$tree"/obj-*/compile_commands.json)"
check_package cpack "$cpack_deb" build/deb/compile_commands.json

# The autopkgtest, on this machine; the package is removed again unless it was here before.
installed=$(dpkg-query -W -f='${Status}' qcode-drill 2>/dev/null || true)
if autopkgtest "$changes" -- null >"$work/autopkgtest.log" 2>&1; then
    sed -n 's/^\([a-z-]*\) *PASS$/autopkgtest: \1 passed/p' "$work/autopkgtest.log" | sort -u
else
    cat "$work/autopkgtest.log"
    fail "autopkgtest failed"
fi
if [[ $installed != *"install ok installed"* ]]; then
    apt-get purge -y qcode-drill >/dev/null
fi
exit $status
