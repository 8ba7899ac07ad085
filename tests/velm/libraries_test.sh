#!/usr/bin/env bash
# velm loads no libvips, for any command: only the tiles program it runs does, and velm tiles
# still works through it.
#   libraries_test.sh VELM VELM_TILES
set -uo pipefail
velm=$1
tiles=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*"
    exit 1
}

ldd "$tiles" | grep -q 'libvips' || fail "velm-tiles does not link libvips: ldd cannot tell here"
ldd "$velm" | grep libvips && fail "velm links libvips"
"$velm" demo "$work/roll.velm" --lines 300 >/dev/null || fail "velm demo"
# What the loader really opens, for commands that do not draw and for one that does.
for command in "--version" "check $work/roll.velm" "info $work/roll.velm" \
    "render $work/roll.velm --rows 10 -o $work/roll.png"; do
    # shellcheck disable=SC2086
    LD_DEBUG=libs "$velm" $command >/dev/null 2>"$work/loads" || fail "velm $command"
    grep -q 'calling init' "$work/loads" || fail "LD_DEBUG shows no loading for velm $command"
    grep 'libvips' "$work/loads" && fail "velm $command loads libvips"
done
LD_DEBUG=libs "$velm" tiles "$work/roll.velm" "$work/site" >/dev/null 2>"$work/loads" ||
    fail "velm tiles: $(grep -v '^ *[0-9]*:' "$work/loads")"
grep -q 'libvips' "$work/loads" || fail "velm tiles did not run the program that has libvips"
[ -s "$work/site/roll.dzi" ] || fail "velm tiles wrote no roll.dzi"
echo ok
