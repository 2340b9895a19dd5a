#!/usr/bin/env bash
# Builds each output of the web site alone, as make may build it first: from one fresh configure
# of the web preset, the drill's module is built, then each output by its own rule in the site's
# makefile, with nothing of the site around it (Ninja would make each output's folder itself, and
# so hide a step that does not). Each must build and come out byte for byte as in the full build
# in build/web (scripts/web/web_check.sh makes it).
# Usage: scripts/web/site_outputs_check.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/scripts/lib/debian_packages.sh"
. "$root/scripts/lib/files.sh"
needs cmake make emscripten esbuild
cd "$root"
program=site_outputs_check.sh
[[ -d build/web/site ]] || { echo "$program: no build/web/site: build the web preset first" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
log=$work/step.log
{ cmake --preset web -B "$work" && cmake --build "$work" --target drill; } >"$log" 2>&1 ||
    { cat "$log"; exit 1; }

status=0
outputs=(content-security-policy.txt)
for file in build/web/site/*; do
    outputs+=("site/$(basename "$file")")
done
for output in "${outputs[@]}"; do
    rm -rf "$work/site" "$work/content-security-policy.txt"
    if ! make -C "$work" -f web/CMakeFiles/site.dir/build.make "$output" >"$log" 2>&1; then
        cat "$log"
        echo "$program: $output does not build alone"
        status=1
    elif ! same_bytes "$output, built alone and in the full build" "$work/$output" \
             "build/web/$output"; then
        status=1
    fi
done
exit $status
