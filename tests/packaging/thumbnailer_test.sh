#!/usr/bin/env bash
# Installs the build into a temporary root and makes a thumbnail as a file manager does: reads the
# installed thumbnailer entry, finds its program on the PATH, puts the quoted input, output and
# size into its Exec line and runs it. The PNG must be the requested size and hold the start of
# the roll as velm render draws it, averaged in 2 x 2 boxes.
#   thumbnailer_test.sh BUILD_DIR
set -uo pipefail
build=$1

. "$(dirname "$0")/installed_root.sh"
entry=$root/usr/share/thumbnailers/dulcivane.thumbnailer
[ -f "$entry" ] || fail "no share/thumbnailers/dulcivane.thumbnailer"
key() { sed -n "s/^$1=//p" "$entry"; }
[ "$(head -n1 "$entry")" = "[Thumbnailer Entry]" ] || fail "the entry's group is not [Thumbnailer Entry]"
[ "$(key MimeType)" = "application/x-velm-scan;" ] || fail "MimeType is '$(key MimeType)'"
export PATH="$root/usr/bin:$PATH"
command -v "$(key TryExec)" >/dev/null || fail "TryExec $(key TryExec) is not on the PATH"

# A roll 1024 pixels wide: zoom 4 draws it 256 wide, so a 128-pixel thumbnail averages 2 x 2.
# The names hold a space and a quote, as the names file managers pass often do.
work="$root/it's a roll"
mkdir -p "$work"
input="$work/roll one.velm"
output="$work/thumb 'x'.png"
velm demo "$input" --lines 3000 --width 1024 --seed 5 >/dev/null || fail "velm demo"

exec_line=$(key Exec)
command=${exec_line//%i/$(printf '%q' "$input")}
command=${command//%o/$(printf '%q' "$output")}
command=${command//%s/128}
eval "$command" || fail "the Exec line failed: $command"

size=$(identify -format '%w %h %[channels]' "$output" 2>/dev/null)
[ "$size" = "128 128 gray" ] || fail "the thumbnail is '$size', not 128 128 gray"

velm render "$input" --zoom 4 --rows 256 -o "$root/render.png" || fail "velm render"
grey() { convert "$1" -depth 8 gray:- | od -An -v -tu1 -w"$2" ; }
expected=$(grey "$root/render.png" 256 | awk '
    NR % 2 == 1 { for (i = 1; i <= NF; ++i) above[i] = $i; next }
    { line = ""
      for (x = 1; x < NF; x += 2)
          line = line " " int((above[x] + above[x + 1] + $x + $(x + 1) + 2) / 4)
      print substr(line, 2) }')
actual=$(grey "$output" 128 | awk '{ $1 = $1; print }')
[ "$expected" = "$actual" ] || fail "the thumbnail is not the render averaged in 2 x 2 boxes"
[ "$(echo "$actual" | tr ' ' '\n' | sort -u | wc -l)" -gt 2 ] || fail "the thumbnail is flat"
echo "thumbnail made by the installed entry: 128 x 128, the render's start averaged"
