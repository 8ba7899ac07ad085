#!/usr/bin/env bash
# velm links only libc, libm, libpng with its zlib, the C++ runtime and, in a sanitizer build, the
# sanitizers' runtimes, for any command: the program it runs for demo --from-midi (libsmf and
# GLib) links the rest, and the one for tiles no libvips; both commands still work through them.
#   libraries_test.sh VELM VELM_TILES VELM_FROM_MIDI
set -uo pipefail
velm=$1
tiles=$2
from_midi=$3
# shellcheck source=SCRIPTDIR/../support/scratch.sh
source "$(dirname "$0")/../support/scratch.sh"

# Read whole before grep: grep -q leaving early would cut ldd off, and pipefail fail the pipe.
tiles_libraries=$(ldd "$tiles") || fail "ldd cannot read velm-tiles"
from_midi_libraries=$(ldd "$from_midi") || fail "ldd cannot read velm-from-midi"
grep -q 'libpng' <<<"$tiles_libraries" || fail "velm-tiles does not link libpng"
grep libvips <<<"$tiles_libraries" && fail "velm-tiles links libvips"
grep -q 'libsmf' <<<"$from_midi_libraries" || fail "velm-from-midi does not link libsmf"
needed=$(objdump -p "$velm" | awk '$1 == "NEEDED" { print $2 }')
[ -n "$needed" ] || fail "objdump names no library velm needs"
extra=$(grep -Ev '^(lib(c|m|png16|z|stdc\+\+|gcc_s|asan|ubsan)\.so\.[0-9]+|ld-linux.*)$' <<<"$needed")
[ -z "$extra" ] || fail "velm links more than it uses: $extra"
"$velm" demo "$work/roll.velm" --lines 300 >/dev/null || fail "velm demo"
# What the loader really opens, for commands that do not draw and for one that does.
for command in "--version" "check $work/roll.velm" "info $work/roll.velm" \
    "render $work/roll.velm --rows 10 -o $work/roll.png"; do
    # shellcheck disable=SC2086
    LD_DEBUG=libs "$velm" $command >/dev/null 2>"$work/loads" || fail "velm $command"
    grep -q 'calling init' "$work/loads" || fail "LD_DEBUG shows no loading for velm $command"
    grep -E 'libvips|libsmf|libglib' "$work/loads" && fail "velm $command loads a library it does not use"
done
LD_DEBUG=libs "$velm" tiles "$work/roll.velm" "$work/site" >/dev/null 2>"$work/loads" ||
    fail "velm tiles: $(grep -v '^ *[0-9]*:' "$work/loads")"
grep -q 'velm-tiles' "$work/loads" || fail "velm tiles did not run its program"
grep 'libvips' "$work/loads" && fail "velm tiles loads libvips"
[ -s "$work/site/roll.dzi" ] || fail "velm tiles wrote no roll.dzi"

# One middle C a quarter note long: a format 0 file, 480 ticks a quarter.
printf 'MThd\x00\x00\x00\x06\x00\x00\x00\x01\x01\xe0MTrk\x00\x00\x00\x0d' >"$work/c.mid"
printf '\x00\x90\x3c\x40\x83\x60\x80\x3c\x00\x00\xff\x2f\x00' >>"$work/c.mid"
LD_DEBUG=libs "$velm" demo "$work/c.velm" --from-midi "$work/c.mid" >/dev/null 2>"$work/loads" ||
    fail "velm demo --from-midi: $(grep -v '^ *[0-9]*:' "$work/loads")"
grep -q 'libsmf' "$work/loads" || fail "velm demo --from-midi did not run the program that has libsmf"
"$velm" midi "$work/c.velm" -o "$work/back.mid" >"$work/midi.log" || fail "velm midi"
grep -q '^.*: 1 notes ' "$work/midi.log" || fail "the roll punched through velm-from-midi holds no note: $(cat "$work/midi.log")"
echo ok
