#!/usr/bin/env bash
# Builds the Debian source and binary packages as a fresh clone gives them, into DIR: the
# upstream tarball of the tracked files (scripts/package/orig_tarball.sh), unpacked, with debian/
# beside it, then dpkg-buildpackage -us -uc with the tests, and with the further options given
# (-Pnocheck builds without them). DIR then holds the .dsc, the .changes, the .deb files and
# dpkg-buildpackage.log, whose tail is shown if the build fails. Prints the path of the .changes.
# The build dependencies of debian/control are checked by dpkg-buildpackage.
# Usage: scripts/package/debian_build.sh DIR [DPKG_BUILDPACKAGE_OPTION...]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/scripts/lib/debian_packages.sh"
. "$root/scripts/lib/files.sh"
needs dpkg-dev debhelper build-essential scripts/package/orig_tarball.sh
mkdir -p "$1"
dir=$(cd "$1" && pwd)
shift
cd "$root"

tarball=$(scripts/package/orig_tarball.sh "$dir")
upstream=${tarball##*_}
tree=$dir/qcode-drill-${upstream%.orig.tar.gz}
rm -rf "$tree"
tar -xzf "$tarball" -C "$dir"
copy_tracked "$tree" debian
if ! (cd "$tree" && dpkg-buildpackage -us -uc "$@") >"$dir/dpkg-buildpackage.log" 2>&1; then
    tail -n 40 "$dir/dpkg-buildpackage.log" >&2
    echo "debian_build.sh: dpkg-buildpackage failed; its log: $dir/dpkg-buildpackage.log" >&2
    exit 1
fi
echo "$dir/qcode-drill_$(cd "$tree" && dpkg-parsechangelog -S Version)_$(dpkg-architecture -qDEB_HOST_ARCH).changes"
