#!/usr/bin/env bash
# Builds the Debian package twice from the tracked files of this tree, in two different folders,
# the second time with the clock set months ahead (faketime), and fails unless the two .deb files
# are byte for byte the same.
# Usage: scripts/reproducible_check.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# $1: folder to build in; the rest: a command to run the build under, if any.
build_in() {
    local dir=$1
    shift
    mkdir -p "$dir"
    git ls-files -z | tar --null -T - -cf - | tar -xf - -C "$dir"
    (cd "$dir" && "$@" cmake --workflow --preset deb >"$dir.log" 2>&1) || { cat "$dir.log"; exit 1; }
}

build_in "$work/first"
build_in "$work/second/elsewhere" faketime -f '+120d'

first=("$work"/first/build/release/*.deb)
second=("$work"/second/elsewhere/build/release/*.deb)
if cmp "${first[0]}" "${second[0]}"; then
    echo "reproducible: $(basename "${first[0]}") built twice, $(sha256sum <"${first[0]}" | cut -c1-16)... both times"
else
    echo "reproducible: the two packages differ"
    exit 1
fi
