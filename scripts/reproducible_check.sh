#!/usr/bin/env bash
# Builds each package (the Debian package, the web page's zip and the Windows zip) twice from the
# tracked files of this tree, in two different folders, the second time with the clock set months
# ahead (faketime), and fails unless each pair is byte for byte the same. The Debian package is
# built Debian's way (scripts/package/debian_build.sh), without the tests, which
# scripts/package/package_check.sh runs.
# Usage: scripts/reproducible_check.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/lib/debian_packages.sh"
. "$root/scripts/lib/files.sh"
needs git faketime cmake make g++-mingw-w64-x86-64-posix emscripten esbuild \
    scripts/package/debian_build.sh
cd "$root"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# $1: folder to build in; the rest: a command to run the builds under, if any.
build_in() {
    local dir=$1 preset
    shift
    "$@" scripts/package/debian_build.sh "$dir/debian" -Pnocheck >/dev/null
    copy_tracked "$dir/tree"
    for preset in web windows; do
        (cd "$dir/tree" && "$@" cmake --workflow --preset "$preset" >"$dir/$preset.log" 2>&1) ||
            { cat "$dir/$preset.log"; exit 1; }
    done
}

build_in "$work/first"
build_in "$work/second/elsewhere" faketime -f '+120d'

status=0
cd "$work/first"
for package in debian/*.deb tree/build/web/*.zip tree/build/windows/*.zip; do
    same_bytes "$(basename "$package") built twice" "$package" "$work/second/elsewhere/$package" ||
        status=1
done
exit $status
