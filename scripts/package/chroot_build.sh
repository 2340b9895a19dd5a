#!/usr/bin/env bash
# Builds the Debian package as Debian's build daemons do, in a minimal chroot of RELEASE (by
# default this machine's own Debian release; unstable is where an upload goes), and judges it with
# Debian's own tools of that release. Makes the chroot with mmdebstrap (the buildd variant, from
# Debian's archive: the release, and for a stable release its updates and security updates),
# builds the source package there with sbuild in its unshare mode, tests included, runs that
# release's lintian (-I --pedantic) in it, then the autopkgtest in a fresh copy of it; builds again
# with the nocheck profile, without GoogleTest; installs and purges the package with piuparts in a
# minimal chroot of the release. For this machine's release, both chroot builds must give the same
# bytes as this machine's dpkg-buildpackage (scripts/package/debian_build.sh), and reprotest builds the
# package twice on this machine, tests included, varying the time (faketime), build path,
# kernel, ASLR, CPU count, file order, host and domain name, home, locale, executable path, time
# zone and umask: the same bytes. Prints each stage's verdict and time, and the chroots' size.
# Each stage's log, and what it built, stays in a folder that the end names with the logs that
# hold something, also after a failure; the chroots, in a temporary folder, do not.
# Installs what it needs and gives root a range of subordinate IDs if it has none, which the
# unshare mode maps into the chroot. Run as root.
# Usage: scripts/package/chroot_build.sh [RELEASE]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"

program=chroot_build.sh
. scripts/lib/debian_packages.sh
. scripts/lib/files.sh
needs --install mmdebstrap sbuild autopkgtest uidmap piuparts reprotest disorderfs faketime \
    scripts/package/debian_build.sh
[[ $(id -u) -eq 0 ]] || { echo "$program: run as root" >&2; exit 1; }
grep -q '^root:' /etc/subuid || usermod --add-subuids 100000-165535 root
grep -q '^root:' /etc/subgid || usermod --add-subgids 100000-165535 root

. scripts/package/lintian_tags.sh

host_release=$(host_release)
release=${1:-$host_release}
mirror=http://deb.debian.org/debian
if [[ $release == "$host_release" ]]; then
    sources=("deb $mirror $release main" "deb $mirror $release-updates main"
             "deb http://deb.debian.org/debian-security $release-security main")
    apt_options=()
    # The changelog names unstable, where an upload goes; the .changes of this build names the
    # release it was built for.
    release_tags=(distribution-and-changes-mismatch
                  "the changelog names unstable; this build is for $release")
else
    # A development release has no updates of its own; its Release file is valid for a week,
    # which a mirror that keeps a snapshot outlives (its signature is still checked).
    sources=("deb $mirror $release main")
    apt_options=(--aptopt='Acquire::Check-Valid-Until "false"')
    release_tags=()
fi

chroots=$(mktemp -d)
logs=$(mktemp -d "${TMPDIR:-/tmp}/chroot_build-$release.XXXXXX")
# The logs of the stages run so far, each named once it is written.
stage_logs=()
log_written() { stage_logs+=("$1"); }
# At the end, the folder and those of its logs that hold something.
# shellcheck disable=SC2317 # called by the EXIT trap
name_logs() {
    local log
    echo "$program: the stages' logs, in $logs:" >&2
    for log in "${stage_logs[@]}"; do
        [[ -s $log ]] && echo "  ${log#"$logs"/}" >&2
    done
    return 0
}
trap 'rm -rf "$chroots"; name_logs' EXIT
stage() { printf '=== %s (at %d s)\n' "$*" "$SECONDS"; started=$SECONDS; }
verdict() { printf '%s: %s (%d s)\n' "$1" "$2" "$((SECONDS - started))"; }

stage "source and binary packages on this machine"
log_written "$logs/host/dpkg-buildpackage.log"
scripts/package/debian_build.sh "$logs/host" >/dev/null
dsc=$(ls "$logs"/host/qcode-drill_*.dsc)
deb=$(ls "$logs"/host/qcode-drill_*_"$(dpkg-architecture -qDEB_HOST_ARCH)".deb)
verdict dpkg-buildpackage "built with the tests"

arch=$(dpkg-architecture -qDEB_HOST_ARCH)
version=$(dpkg-parsechangelog -S Version)
# sbuild's log of the build whose results are in $1 (a link to the log of that run).
build_log() { echo "$1/qcode-drill_${version}_$arch.build"; }

stage "minimal $release chroots: buildd for sbuild and the autopkgtest, minbase for piuparts"
buildd_chroot=$chroots/$release.tar
piuparts_chroot=$chroots/$release-minbase.tar.gz
# The package lists stay in the first, so that the autopkgtest can install what it needs.
for variant in buildd minbase; do
    if [[ $variant == buildd ]]; then
        options=(--skip=cleanup/apt/lists) tarball=$buildd_chroot
    else
        options=() tarball=$piuparts_chroot
    fi
    log_written "$logs/mmdebstrap-$variant.log"
    if ! mmdebstrap --variant="$variant" "${options[@]}" "${apt_options[@]}" "$release" \
             "$tarball" "${sources[@]}" >"$logs/mmdebstrap-$variant.log" 2>&1; then
        tail -n 40 "$logs/mmdebstrap-$variant.log"
        echo "$program: mmdebstrap failed for the $variant chroot" >&2
        exit 1
    fi
done
verdict mmdebstrap "$(du -cm "$buildd_chroot" "$piuparts_chroot" | tail -n 1 | cut -f1) MiB as tarballs"

# $1: the folder for the results; the rest: sbuild's further options. sbuild writes its log into
# the .build file there; what it says outside that log, if anything, goes into sbuild-output.log.
sbuild_in_chroot() {
    local out=$1
    shift
    mkdir -p "$out"
    log_written "$(build_log "$out")"
    log_written "$out/sbuild-output.log"
    if ! (cd "$out" && sbuild --chroot-mode=unshare --chroot="$buildd_chroot" --dist="$release" \
              "$@" "$dsc") >"$out/sbuild-output.log" 2>&1; then
        tail -n 60 "$(build_log "$out")" "$out/sbuild-output.log"
        echo "$program: sbuild failed; its log is above" >&2
        exit 1
    fi
}

stage "sbuild in the $release chroot, with the tests and $release's lintian"
sbuild_in_chroot "$logs/chroot" --run-lintian --lintian-opts="-I --pedantic"
sbuild_log=$(build_log "$logs/chroot")
tests_passed=$(grep -c '^ *[0-9]*/[0-9]* Test *#[0-9]*: .* Passed' "$sbuild_log" || true)
verdict sbuild "built with $tests_passed tests passed"
report=$(sed -n '/^Running lintian\.\.\.$/,/^I: Lintian run was/p' "$sbuild_log" | grep '^[A-Z]: ' | grep -v '^I: Lintian run was')
lintian_version=$(sed -n 's/^Setting up lintian (\(.*\)) \.\.\.$/\1/p' "$sbuild_log")
lintian_verdict "lintian $lintian_version" "$report" "$release" "${release_tags[@]}" ||
    { echo "$program: lintian reports more than the tags allowed" >&2; exit 1; }

stage "the autopkgtest in a fresh $release chroot"
log_written "$logs/autopkgtest.log"
# The package sbuild built, tested with the tests of the source package.
if ! autopkgtest "$logs/chroot/$(basename "$deb")" "$dsc" -- \
         unshare --release "$release" --tarball "$buildd_chroot" >"$logs/autopkgtest.log" 2>&1 ||
   ! grep -q '^learner-session *PASS' "$logs/autopkgtest.log"; then
    tail -n 60 "$logs/autopkgtest.log"
    echo "$program: the autopkgtest did not pass" >&2
    exit 1
fi
verdict autopkgtest "learner-session passed"

stage "sbuild in the $release chroot with the nocheck profile, without GoogleTest"
DEB_BUILD_OPTIONS=nocheck sbuild_in_chroot "$logs/nocheck" --no-run-lintian --profiles=nocheck
if grep -q '^Setting up libgtest-dev' "$(build_log "$logs/nocheck")"; then
    echo "$program: the nocheck build installed GoogleTest" >&2
    exit 1
fi
verdict nocheck "built without GoogleTest"

stage "piuparts: installed, removed and purged in a minimal $release chroot"
log_written "$logs/piuparts.log"
# debconf makes its scratch folder at the first apt run in a chroot whose caches mmdebstrap
# emptied; the package has no maintainer scripts and no part in it.
if ! piuparts --basetgz="$piuparts_chroot" --distribution="$release" --mirror="$mirror" \
         --no-eatmydata --ignore=/var/cache/debconf/tmp.ci/ "$logs/chroot/$(basename "$deb")" \
         >"$logs/piuparts.log" 2>&1; then
    grep -v ' DEBUG: ' "$logs/piuparts.log" | tail -n 40
    echo "$program: piuparts failed" >&2
    exit 1
fi
verdict piuparts "$(grep -o 'PASS: All tests\.' "$logs/piuparts.log" || echo passed)"

status=0
if [[ $release == "$host_release" ]]; then
    stage "reprotest on this machine: two builds with the tests, every variation but users"
    # Varying the user needs a second user with a home; the build as another user is left out.
    log_written "$logs/reprotest.log"
    if (cd "$logs/host" && reprotest --vary=-user_group --store-dir="$logs/reprotest" \
            "$(basename "$dsc")" -- null) >"$logs/reprotest.log" 2>&1 &&
       [[ $(grep -c '^100% tests passed' "$logs/reprotest.log") -eq 2 ]]; then
        verdict reprotest "the same bytes, the tests passed in both builds"
    else
        tail -n 40 "$logs/reprotest.log"
        echo "$program: reprotest failed" >&2
        status=1
    fi

    stage "the packages compared"
    for built in "$logs"/host/*.deb; do
        name=$(basename "$built")
        for build in chroot nocheck; do
            same_bytes "$build: $name and this machine's" "$logs/$build/$name" "$built" || status=1
        done
    done
fi
echo "done in $SECONDS s"
exit $status
