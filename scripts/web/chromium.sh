#!/usr/bin/env bash
# Puts Debian's headless Chromium in build/chromium for the browser tests, unpacked rather than
# installed: on Debian 12 its packages depend on x11-utils, which luit 2.0 breaks, and installing
# them would take away the luit that scripts/native/luit_check.sh needs. The libraries it links are
# installed as usual. Run as root; it fetches the package lists first if apt knows the browser not.
# With `full`, Debian's full Chromium goes into build/chromium-full the same way, for the
# screen-reader check.
# Usage: scripts/web/chromium.sh [full]   (prints the path of the browser, and nothing else but failures)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/scripts/lib/debian_packages.sh"
needs apt dpkg
case ${1:-} in
"") package=chromium-headless-shell dest=$root/build/chromium ;;
full) package=chromium dest=$root/build/chromium-full ;;
*) echo "usage: scripts/web/chromium.sh [full]" >&2; exit 2 ;;
esac
browser=$dest/usr/lib/chromium/$package
apt_lists_for "$package" chromium-common

if [[ ! -x $browser ]]; then
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    chown _apt "$work" # apt downloads as the user _apt, into a folder it may write
    # Lists older than the mirror name files it no longer has: fetched anew, once.
    (cd "$work" && apt-get download -qq "$package" chromium-common) ||
        { apt_update && (cd "$work" && apt-get download -qq "$package" chromium-common); }
    mkdir -p "$dest"
    for deb in "$work"/*.deb; do
        dpkg-deb -x "$deb" "$dest"
    done
fi

# Every library the browser depends on, but not the packages that pull in x11-utils.
depends=$(apt-cache depends "$package")
mapfile -t libraries < <(awk '$1 == "Depends:" && $2 !~ /^chromium/ && $2 !~ /^</ {print $2}' \
                             <<<"$depends" | sort -u)
apt_install "${libraries[@]}"
echo "$browser"
