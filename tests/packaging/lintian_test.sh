#!/usr/bin/env bash
# Builds the Debian package with cpack and holds it to Debian's own rules with lintian: no error
# and no warning, and a Description that reads as written. Needs no root: nothing is installed.
#   lintian_test.sh BUILD_DIR
set -uo pipefail
build=$1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if ! cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log"
    echo "FAIL: cpack"
    exit 1
fi
deb=$(find "$work/out" -maxdepth 1 -name 'dulcivane_*.deb')
[ -n "$deb" ] || { echo "FAIL: cpack made no dulcivane_*.deb"; exit 1; }

# A description given to CPack as a list comes out with its items joined by semicolons.
description=$(dpkg-deb -f "$deb" Description)
failures=0
if grep -q ';' <<<"$description"; then
    echo "FAIL: the Description has a stray semicolon:"
    echo "$description"
    failures=1
fi

# Every tag is printed, information included, so a new one is seen before it grows into a warning.
lintian --display-info --fail-on error,warning "$deb"
status=$?
[ "$status" -eq 0 ] && echo "lintian: no error or warning" || failures=$((failures + 1))
[ "$failures" -eq 0 ]
