#!/usr/bin/env bash
# Writes the upstream tarball that dpkg-buildpackage needs for the 3.0 (quilt) source package,
# qcode-drill_VERSION.orig.tar.gz, into DIR (by default the folder that holds this tree, where
# dpkg-buildpackage looks for it): the files git tracks, as they are in the tree, debian/ left
# out, sorted, owned by root and dated as debian/changelog's newest entry, so that one tree always
# gives the same tarball. Prints its path.
# Usage: scripts/package/orig_tarball.sh [DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/scripts/lib/debian_packages.sh"
. "$root/scripts/lib/files.sh"
needs git dpkg-dev gzip
dir=$(cd "${1:-$root/..}" && pwd)
cd "$root"

version=$(dpkg-parsechangelog -S Version)
upstream=${version%-*}
tarball=$dir/qcode-drill_$upstream.orig.tar.gz
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
copy_tracked "$work/qcode-drill-$upstream" . ':(exclude)debian'
tar -C "$work" --sort=name --owner=0 --group=0 --numeric-owner \
    --mtime="@$(dpkg-parsechangelog -S Timestamp)" -cf - "qcode-drill-$upstream" |
    gzip -9 -n >"$tarball"
echo "$tarball"
