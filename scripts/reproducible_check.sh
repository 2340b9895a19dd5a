#!/usr/bin/env bash
# Builds each package (the Debian package, the web page's zip and the Windows zip) twice from the
# tracked files of this tree, in two different folders, the second time with the clock set months
# ahead (faketime), and fails unless each pair is byte for byte the same.
# Usage: scripts/reproducible_check.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/lib/debian_packages.sh"
. "$root/scripts/lib/files.sh"
needs git faketime cmake make dpkg-dev file g++-mingw-w64-x86-64-posix emscripten esbuild
cd "$root"

presets=(deb web windows)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# $1: folder to build in; the rest: a command to run the builds under, if any.
build_in() {
    local dir=$1 preset
    shift
    copy_tracked "$dir"
    for preset in "${presets[@]}"; do
        (cd "$dir" && "$@" cmake --workflow --preset "$preset" >"$dir.$preset.log" 2>&1) ||
            { cat "$dir.$preset.log"; exit 1; }
    done
}

build_in "$work/first"
build_in "$work/second/elsewhere" faketime -f '+120d'

status=0
cd "$work/first"
for package in build/deb/*.deb build/web/*.zip build/windows/*.zip; do
    same_bytes "$(basename "$package") built twice" "$package" "$work/second/elsewhere/$package" ||
        status=1
done
exit $status
