#!/usr/bin/env bash
# Unpacks the real Chromium 92 that the browser tests run as a browser older than those the page
# supports: the npm package @sparticuz/chromium (installed by npm ci in tests/web) keeps the
# browser and its libraries compressed with Brotli. Unpacked once into build/chromium-92 (or the
# folder given); a half-unpacked folder never stays.
# Usage: scripts/web/old_chromium.sh [FOLDER]   (after npm ci in tests/web)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/scripts/lib/debian_packages.sh"
# No Debian package: Node.js decompresses, and tar is essential.
# shellcheck disable=SC2119 # needs declares nothing, rather than taking the script's arguments
needs
dest=${1:-$root/build/chromium-92}
packed=$root/tests/web/node_modules/@sparticuz/chromium/bin
[[ -x $dest/chromium ]] && exit 0
[[ -d $packed ]] || { echo "old_chromium.sh: $packed: not found: run npm ci in tests/web first" >&2; exit 1; }

partial=$dest.partial
rm -rf "$partial"
mkdir -p "$partial"
# Node.js decompresses Brotli; Debian 12 has no brotli command installed by default.
unbrotli() { node -e 'const z = require("node:zlib"), fs = require("node:fs");
                      fs.writeFileSync(process.argv[2], z.brotliDecompressSync(fs.readFileSync(process.argv[1])));' "$1" "$2"; }
for name in aws swiftshader; do
    mkdir "$partial/$name"
    unbrotli "$packed/$name.tar.br" "$partial/$name.tar"
    tar -xf "$partial/$name.tar" -C "$partial/$name"
    rm "$partial/$name.tar"
done
unbrotli "$packed/chromium.br" "$partial/chromium"
chmod 755 "$partial/chromium"
rm -rf "$dest"
mv "$partial" "$dest"
