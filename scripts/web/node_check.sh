#!/usr/bin/env bash
# Stops with a clear message unless Node.js 20.19 or newer is on the PATH: the browser tests, the
# web benchmark and the page's linter need it (their runner's options, and ESLint's own
# requirement). Debian 12's own nodejs is 18.
# Usage: scripts/web/node_check.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/scripts/lib/debian_packages.sh"
# No Debian package: on Debian 12 the Node.js it asks for comes from outside Debian.
# shellcheck disable=SC2119 # needs declares nothing, rather than taking the script's arguments
needs
need=20.19
where="Debian 13's nodejs will do; Debian 12's is 18, so there take one from nodejs.org or NodeSource"
if ! version=$(node --version 2>/dev/null); then
    echo "node_check.sh: no Node.js on the PATH: the browser tests need Node.js $need or newer ($where)" >&2
    exit 1
fi
if [[ $(printf '%s\n' "$need" "${version#v}" | sort -V | head -n 1) != "$need" ]]; then
    echo "node_check.sh: Node.js $version is too old: the browser tests need $need or newer ($where)" >&2
    exit 1
fi
