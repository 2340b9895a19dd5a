#!/usr/bin/env bash
# Puts Debian's headless Chromium in build/chromium for the browser tests, unpacked rather than
# installed: on Debian 12 its packages depend on x11-utils, which luit 2.0 breaks, and installing
# them would take away the luit that scripts/native/luit_check.sh needs. The libraries it links are
# installed as usual. Run as root; it fetches the package lists first if they are missing.
# With `full`, Debian's full Chromium goes into build/chromium-full the same way, for the
# screen-reader check.
# Usage: scripts/web/chromium.sh [full]   (prints the path of the browser, and nothing else but failures)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
case ${1:-} in
"") package=chromium-headless-shell dest=$root/build/chromium ;;
full) package=chromium dest=$root/build/chromium-full ;;
*) echo "usage: scripts/web/chromium.sh [full]" >&2; exit 2 ;;
esac
browser=$dest/usr/lib/chromium/$package

# On a fresh machine apt knows no package until its lists are fetched.
if ! apt-cache show "$package" >/dev/null 2>&1; then
    apt-get update -qq >&2
fi

if [[ ! -x $browser ]]; then
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    chown _apt "$work" # apt downloads as the user _apt, into a folder it may write
    (cd "$work" && apt-get download -qq "$package" chromium-common)
    mkdir -p "$dest"
    for deb in "$work"/*.deb; do
        dpkg-deb -x "$deb" "$dest"
    done
fi

# Every library the browser depends on, but not the packages that pull in x11-utils.
mapfile -t libraries < <(apt-cache depends "$package" |
                         awk '$1 == "Depends:" && $2 !~ /^chromium/ && $2 !~ /^</ {print $2}' | sort -u)
missing=()
for p in "${libraries[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
    DEBIAN_FRONTEND=noninteractive apt-get install -qq -y --no-install-recommends "${missing[@]}" >/dev/null
fi
echo "$browser"
