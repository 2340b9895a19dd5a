#!/usr/bin/env bash
# Stops with a clear message unless Node.js 20 or newer is on the PATH: the browser tests and the
# web benchmark need it (their runner's options, and the browser drivers' own requirement).
# Debian 12's own nodejs is 18.
# Usage: scripts/node_check.sh
set -euo pipefail
need=20
where="Debian 13's nodejs will do; Debian 12's is 18, so there take one from nodejs.org or NodeSource"
if ! version=$(node --version 2>/dev/null); then
    echo "node_check.sh: no Node.js on the PATH: the browser tests need Node.js $need or newer ($where)" >&2
    exit 1
fi
major=${version#v}
major=${major%%.*}
if ((major < need)); then
    echo "node_check.sh: Node.js $version is too old: the browser tests need $need or newer ($where)" >&2
    exit 1
fi
