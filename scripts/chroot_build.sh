#!/usr/bin/env bash
# Builds the Debian package as Debian's build daemons do, in a minimal chroot, and checks that
# it is the package this machine builds. Makes a chroot of this machine's own Debian release
# with mmdebstrap (the buildd variant, from Debian's archive: the release, its updates and its
# security updates), builds the source package there with sbuild in its unshare mode, tests
# included, and runs the autopkgtest in a fresh copy of the chroot; then builds it again with the
# nocheck profile, without GoogleTest. Both chroot builds must give the same bytes as the host's
# dpkg-buildpackage (scripts/debian_build.sh). Prints the time of each stage and the chroot's
# size. Installs what it needs (mmdebstrap, sbuild, autopkgtest, uidmap) and gives root a range
# of subordinate IDs if it has none, which the unshare mode maps into the chroot. Run as root.
# Usage: scripts/chroot_build.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

[[ $(id -u) -eq 0 ]] || { echo "chroot_build.sh: run as root" >&2; exit 1; }
missing=()
for p in mmdebstrap sbuild autopkgtest uidmap dpkg-dev debhelper; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
    apt-get update
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi
grep -q '^root:' /etc/subuid || usermod --add-subuids 100000-165535 root
grep -q '^root:' /etc/subgid || usermod --add-subgids 100000-165535 root

work=$(mktemp -d)
trap "rm -rf \"$work\"" EXIT
stage() { printf '=== %s (at %d s)\n' "$*" "$SECONDS"; }

stage "source and binary packages on this machine"
changes=$(scripts/debian_build.sh "$work/host")
dsc=$(ls "$work"/host/qcode-drill_*.dsc)

release=$(. /etc/os-release && echo "$VERSION_CODENAME")
arch=$(dpkg-architecture -qDEB_HOST_ARCH)
# sbuild's log of the build whose results are in $1.
build_log() { echo "$1/qcode-drill_$(dpkg-parsechangelog -S Version)_$arch.build"; }
stage "a minimal $release chroot"
chroot=$work/$release.tar
# The package lists stay, so that the autopkgtest can install what it needs.
mmdebstrap --variant=buildd --skip=cleanup/apt/lists --quiet "$release" "$chroot" \
    "deb http://deb.debian.org/debian $release main" \
    "deb http://deb.debian.org/debian $release-updates main" \
    "deb http://deb.debian.org/debian-security $release-security main"

# $1: the folder for the results; the rest: sbuild's further options.
sbuild_in_chroot() {
    local out=$1
    shift
    mkdir -p "$out"
    if ! (cd "$out" && sbuild --chroot-mode=unshare --chroot="$chroot" --dist="$release" \
              --no-run-lintian "$@" "$dsc") >"$out/sbuild.log" 2>&1; then
        tail -n 60 "$(build_log "$out")"
        echo "chroot_build.sh: sbuild failed; its log is above" >&2
        exit 1
    fi
}

stage "sbuild in the chroot, with the tests, then the autopkgtest in a fresh chroot"
sbuild_in_chroot "$work/chroot" --run-autopkgtest --autopkgtest-root-args= \
    --autopkgtest-opts="-- unshare --release $release --tarball $chroot"
grep -q '^learner-session *PASS' "$(build_log "$work/chroot")" ||
    { sed -n '/^autopkgtest$/,/^| Cleanup/p' "$(build_log "$work/chroot")"; echo "chroot_build.sh: the autopkgtest did not pass" >&2; exit 1; }
tests=$(grep -c '^ *[0-9]*/[0-9]* Test *#[0-9]*: .* Passed' "$(build_log "$work/chroot")" || true)
echo "built with $tests tests passed; autopkgtest learner-session passed"

stage "sbuild in the chroot with the nocheck profile, without GoogleTest"
DEB_BUILD_OPTIONS=nocheck sbuild_in_chroot "$work/nocheck" --profiles=nocheck
if grep -q '^Setting up libgtest-dev' "$(build_log "$work/nocheck")"; then
    echo "chroot_build.sh: the nocheck build installed GoogleTest" >&2
    exit 1
fi

stage "the packages compared"
status=0
for deb in "$work"/host/*.deb; do
    name=$(basename "$deb")
    for build in chroot nocheck; do
        if cmp -s "$deb" "$work/$build/$name"; then
            echo "$build: $name the same bytes as this machine's, $(sha256sum <"$deb" | cut -c1-16)..."
        else
            echo "$build: $name differs from this machine's"
            status=1
        fi
    done
done
echo "chroot: $(du -m "$chroot" | cut -f1) MiB as a tarball; done in $SECONDS s"
exit $status
