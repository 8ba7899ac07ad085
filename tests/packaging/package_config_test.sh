#!/usr/bin/env bash
# A package build configured without the web page's files (no web/node_modules) stops and says
# to run scripts/install-deps; an everyday build of the same tree goes on with a warning.
#   package_config_test.sh SOURCE_DIR
set -uo pipefail
source_dir=$1

# shellcheck source=SCRIPTDIR/../support/scratch.sh
source "$(dirname "$0")/../support/scratch.sh"

# The tracked files alone, as a fresh clone holds them: no node_modules, no build folders.
mkdir "$work/src"
(cd "$source_dir" && git ls-files -z | tar --null -T - -cf -) | tar -C "$work/src" -xf - ||
    fail "copying the tracked files"
[ ! -e "$work/src/web/node_modules" ] || fail "the copy holds web/node_modules"

configure() {
    cmake -S "$work/src" -B "$work/$1" -G Ninja -DDULCIVANE_TESTS=OFF "${@:2}" >"$work/$1.log" 2>&1
}

if configure package -DDULCIVANE_PACKAGE=ON; then
    fail "the package build configured without the web page's files"
fi
grep -q 'run scripts/install-deps' "$work/package.log" ||
    fail "the package build's message does not say to run scripts/install-deps: $(tail -n 20 "$work/package.log")"

configure everyday || fail "the everyday build did not configure: $(tail -n 20 "$work/everyday.log")"
grep -q 'web/node_modules is missing' "$work/everyday.log" ||
    fail "the everyday build gave no warning about the missing page"
echo "ok"
