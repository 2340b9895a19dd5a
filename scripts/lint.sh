#!/usr/bin/env bash
# Static checks: clang-format (the tree is formatted), clang-tidy (.clang-tidy) and cppcheck;
# ESLint with eslint-plugin-compat on the web page's scripts and stylelint with
# stylelint-no-unsupported-browser-features on its stylesheets, which hold them to the browsers
# .browserslistrc names (tests/web/eslint.config.mjs and stylelint.config.mjs; Node.js and npm
# install them).
# clang-tidy reads the compile commands of a configured build; the web page's unit needs em++.
# Usage: scripts/lint.sh [BUILD_DIR]   (default build/clang)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/lib/debian_packages.sh"
# em++ gives the flags with which the web page's unit is checked.
needs git clang-format clang-tidy cppcheck emscripten
build=${1:-$root/build/clang}
cd "$root"

sources=$(git ls-files '*.cpp' '*.hpp' '*.c')

echo "clang-format"
# shellcheck disable=SC2086
clang-format --dry-run --Werror $sources

echo "clang-tidy"
[[ -f $build/compile_commands.json ]] || { echo "no $build/compile_commands.json: configure that build first"; exit 1; }
run-clang-tidy -quiet -j 2 -p "$build" >"$build/clang-tidy.log" 2>&1 || { grep -E 'warning:|error:' -A3 "$build/clang-tidy.log"; exit 1; }
# The fuzz target builds only with the fuzz preset; check it with the same flags by hand.
clang-tidy --quiet fuzz/quiz_fuzz.cpp -- -std=c++17 -I "$root" 2>/dev/null
# So does the web page's unit, with emscripten; check it with the flags em++ gives clang.
# shellcheck disable=SC2046
clang-tidy --quiet web/drill_page.cpp -- -std=c++17 -I "$root" \
    $(NODE_PATH=/usr/share/nodejs em++ --cflags | sed 's/-mllvm [^ ]*//g') 2>/dev/null

echo "cppcheck"
cppcheck --enable=warning,style,performance,portability --std=c++17 --error-exitcode=1 \
    --inline-suppr --quiet -i tests/web/node_modules -I . drill tables malkor.cpp velkor.cpp tests fuzz bench web

echo "eslint: the page's scripts against the browsers of .browserslistrc"
scripts/web/node_check.sh
(cd tests/web && npm ci --no-audit --no-fund --loglevel=error)
tests/web/node_modules/.bin/eslint --config tests/web/eslint.config.mjs web/page/scripts/*.js web/page/sw.js
echo "stylelint: the page's stylesheets against the browsers of .browserslistrc"
BROWSERSLIST_CONFIG=.browserslistrc tests/web/node_modules/.bin/stylelint \
    --config tests/web/stylelint.config.mjs web/page/*.css

echo "lint: clean"
