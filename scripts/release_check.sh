#!/usr/bin/env bash
# Says whether the release is written alike in its two places: cmake/release.cmake, the source
# (the upstream version, and the release date in seconds), and debian/changelog's newest entry,
# which must name that version with a Debian revision (VERSION-N) and be dated that second. Each
# is read by its own parser: CMake runs the one, dpkg-parsechangelog reads the other.
# Usage: scripts/release_check.sh   (prints the release; status 1 if the two differ)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/lib/debian_packages.sh"
needs cmake dpkg-dev
cd "$root"

read -r version epoch < <(cmake -P cmake/release.cmake)
changelog_version=$(dpkg-parsechangelog -S Version)
changelog_epoch=$(dpkg-parsechangelog -S Timestamp)
status=0
if [[ ${changelog_version%-*} != "$version" || $changelog_version != *-* ]]; then
    echo "release_check.sh: debian/changelog names $changelog_version, not $version-N of cmake/release.cmake" >&2
    status=1
fi
if [[ $changelog_epoch != "$epoch" ]]; then
    echo "release_check.sh: debian/changelog is dated $(date -u -d "@$changelog_epoch" '+%F %T') UTC;" \
         "cmake/release.cmake $(date -u -d "@$epoch" '+%F %T') UTC ($epoch)" >&2
    status=1
fi
((status == 0)) && echo "release $version of $(date -u -d "@$epoch" +%F): cmake/release.cmake and debian/changelog agree"
exit $status
