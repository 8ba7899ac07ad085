#!/usr/bin/env bash
# The Linux tarball as scripts/release makes it, unpacked into a fresh folder: its velm writes
# a tile pyramid and its page and punches a roll from a MIDI file from there, and its README names
# every command and library.
#   tarball_test.sh SOURCE_DIR BUILD_DIR
set -uo pipefail
source_dir=$1
build=$2

# shellcheck source=SCRIPTDIR/../support/scratch.sh
source "$(dirname "$0")/../support/scratch.sh"

if [ ! -f "$build/tools/share/dulcivane/web/roll.html" ]; then
    echo "SKIP: this build has no velm tiles page (libpng or web/node_modules missing)"
    exit 77
fi
mkdir "$work/out" "$work/fresh"
bash "$source_dir/scripts/release" linux-tarball "$build" "$work/out" >"$work/release.log" 2>&1 ||
    fail "scripts/release linux-tarball: $(cat "$work/release.log")"
tar -C "$work/fresh" -xzf "$work"/out/dulcivane-*-linux-*.tar.gz || fail "unpacking the tarball"
top=$(echo "$work"/fresh/dulcivane-*)
[ -d "$top" ] || fail "the tarball holds no dulcivane-VERSION folder"

velm=$top/bin/velm
"$velm" demo "$work/roll.velm" --lines 300 >/dev/null || fail "velm demo from the tarball"
"$velm" tiles "$work/roll.velm" "$work/site" 2>"$work/tiles.log" ||
    fail "velm tiles from the tarball: $(cat "$work/tiles.log")"
for file in index.html roll.dzi openseadragon/openseadragon.min.js; do
    [ -s "$work/site/$file" ] || fail "velm tiles wrote no $file"
done

readme=$top/README
for command in $("$velm" --help | awk '/^  velm / { print $2 }'); do
    grep -q "velm $command" "$readme" || fail "the README does not name velm $command"
done
for library in $(objdump -p "$top/bin/dulcivane" "$velm" "$top/libexec/dulcivane/velm-tiles" |
    awk '$1 == "NEEDED" { print $2 }'); do
    grep -qF "$library" "$readme" || fail "the README does not name $library"
done
grep -q 'libsmf' "$readme" || fail "the README does not name libsmf"
printf 'MThd\x00\x00\x00\x06\x00\x00\x00\x01\x01\xe0MTrk\x00\x00\x00\x0d' >"$work/c.mid"
printf '\x00\x90\x3c\x40\x83\x60\x80\x3c\x00\x00\xff\x2f\x00' >>"$work/c.mid"
"$velm" demo "$work/c.velm" --from-midi "$work/c.mid" >/dev/null 2>"$work/midi.log" ||
    fail "velm demo --from-midi from the tarball: $(cat "$work/midi.log")"
[ -f "$top/LICENSE" ] || fail "the tarball has no LICENSE"
echo "ok"
