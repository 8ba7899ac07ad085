#!/usr/bin/env bash
# Installs the build into a temporary DESTDIR and checks the tree: exactly the expected files,
# programs that run from there, a valid desktop entry that opens our file type, a MIME package
# that gives *.velm that type, icons of the stated sizes with transparency, compressed man pages
# without warnings, the copyright file made from LICENSE and valid AppStream metainfo.
#   install_test.sh BUILD_DIR PACKAGING_SOURCE_DIR "16;32;..." LICENSE VERSION
set -uo pipefail
build=$1
source=$2
IFS=';' read -r -a sizes <<<"$3"
license=$4
version=$5

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

if ! DESTDIR="$root" cmake --install "$build" --prefix /usr >"$root.log" 2>&1; then
    cat "$root.log"
    rm -f "$root.log"
    echo "FAIL: cmake --install"
    exit 1
fi
rm -f "$root.log"
usr=$root/usr

# Exactly these files, nothing more and nothing missing.
metainfo=share/metainfo/org.dulcivane.dulcivane.metainfo.xml
expected=(bin/dulcivane bin/velm share/applications/dulcivane.desktop
    share/mime/packages/velm-mime.xml share/man/man1/dulcivane.1.gz share/man/man1/velm.1.gz
    share/doc/dulcivane/copyright share/doc/dulcivane/changelog.gz "$metainfo"
    share/icons/hicolor/scalable/apps/dulcivane.svg
    share/icons/hicolor/scalable/mimetypes/application-x-velm-scan.svg
    share/thumbnailers/dulcivane.thumbnailer)
for size in "${sizes[@]}"; do
    expected+=("share/icons/hicolor/${size}x${size}/apps/dulcivane.png"
        "share/icons/hicolor/${size}x${size}/mimetypes/application-x-velm-scan.png")
done
# The tiles page and its viewer, as the build stages them, where velm tiles is built.
web=$build/tools/share/dulcivane/web
if [ -d "$web" ]; then
    expected+=(libexec/dulcivane/velm-tiles)
    while IFS= read -r file; do
        expected+=("share/dulcivane/web/$file")
    done < <(cd "$web" && find . -type f -printf '%P\n')
fi
from_midi=$build/tools/libexec/dulcivane/velm-from-midi
[ -x "$from_midi" ] && expected+=(libexec/dulcivane/velm-from-midi)
# The roll page, where its WebAssembly module is built.
if [ -d "$build/web/page" ]; then
    while IFS= read -r file; do
        expected+=("share/dulcivane/web/$file")
    done < <(cd "$build/web/page" && find . -type f -printf '%P\n')
fi
want=$(printf '%s\n' "${expected[@]}" | sort)
have=$(cd "$usr" && find . -type f -printf '%P\n' | sort)
[ "$want" = "$have" ] || fail "installed files differ from the expected list:
$(diff <(echo "$want") <(echo "$have"))"
[ "${#sizes[@]}" -eq 6 ] || fail "expected six icon sizes, got ${sizes[*]}"

# The programs run from where they were installed.
for program in dulcivane velm; do
    [ -x "$usr/bin/$program" ] || fail "bin/$program is not executable"
done
"$usr/bin/velm" --help | grep -q 'velm check' || fail "installed velm --help"
"$usr/bin/velm" demo "$root/roll.velm" --lines 50 >/dev/null || fail "installed velm demo"
"$usr/bin/velm" check "$root/roll.velm" | grep -q ': ok ' || fail "installed velm check"
if [ -d "$web" ]; then
    "$usr/bin/velm" tiles "$root/roll.velm" "$root/page" 2>/dev/null &&
        [ -f "$root/page/openseadragon/openseadragon.min.js" ] ||
        fail "installed velm tiles did not write the page with its viewer"
fi
if [ -x "$from_midi" ]; then
    # One middle C a quarter note long: a format 0 file, 480 ticks a quarter.
    printf 'MThd\x00\x00\x00\x06\x00\x00\x00\x01\x01\xe0MTrk\x00\x00\x00\x0d' >"$root/c.mid"
    printf '\x00\x90\x3c\x40\x83\x60\x80\x3c\x00\x00\xff\x2f\x00' >>"$root/c.mid"
    "$usr/bin/velm" demo "$root/c.velm" --from-midi "$root/c.mid" >/dev/null &&
        "$usr/bin/velm" check "$root/c.velm" | grep -q ': ok ' ||
        fail "installed velm demo --from-midi did not punch a roll"
fi

# The desktop entry: valid, opens one file with the viewer, for the type the MIME package defines.
desktop=$usr/share/applications/dulcivane.desktop
out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $out"
[ -z "$out" ] || fail "desktop-file-validate warns: $out"
grep -qx 'Exec=dulcivane %f' "$desktop" || fail "Exec line"
grep -qx 'Icon=dulcivane' "$desktop" || fail "Icon line"
type=$(sed -n 's/.*<mime-type type="\([^"]*\)".*/\1/p' "$source/velm-mime.xml")
[ "$type" = application/x-velm-scan ] || fail "MIME type in the package is '$type'"
grep -qx "MimeType=$type;" "$desktop" || fail "MimeType line does not name $type"

# The MIME package, compiled as the system would, names the type for a demo roll by its name,
# and the desktop database built from the entry offers the viewer for it.
mime=$usr/share/mime
update-mime-database "$mime" 2>/dev/null || fail "update-mime-database"
grep -qx "50:$type:\*\.velm" "$mime/globs2" || fail "globs2 has no *.velm entry: $(cat "$mime/globs2")"
found=$(XDG_DATA_DIRS=$usr/share XDG_DATA_HOME=$root/none mimetype --brief "$root/roll.velm")
[ "$found" = "$type" ] || fail "mimetype names $root/roll.velm '$found'"
update-desktop-database "$usr/share/applications" || fail "update-desktop-database"
grep -qx "$type=dulcivane.desktop;" "$usr/share/applications/mimeinfo.cache" ||
    fail "mimeinfo.cache does not offer dulcivane.desktop for $type"

# Icons: PNGs of their stated size with an alpha channel, transparent in the corners around the
# paper, with white paper and black holes at every size; the scalable one is the same drawing.
icons=$usr/share/icons/hicolor
pixel() { convert "$1" -format "%[pixel:p{$2}]" info: 2>&1; }
for size in "${sizes[@]}"; do
    for icon in "$icons/${size}x${size}/apps/dulcivane.png" \
        "$icons/${size}x${size}/mimetypes/application-x-velm-scan.png"; do
        got=$(identify -format '%m %wx%h %A' "$icon" 2>&1)
        [[ "$got" = "PNG ${size}x${size} "[BT]* ]] || fail "$icon is '$got', not a PNG with alpha"
    done
    icon=$icons/${size}x${size}/apps/dulcivane.png
    last=$((size - 1))
    for corner in 0,0 "$last,0" "0,$last" "$last,$last"; do
        got=$(pixel "$icon" "$corner")
        [ "$got" = "srgba(0,0,0,0)" ] || fail "${size}px icon at $corner is '$got', not transparent"
    done
    opaque=$(convert "$icon" -unique-colors -depth 8 txt:- | grep -c -e '#FFFFFFFF' -e '#000000FF')
    [ "$opaque" -eq 2 ] || fail "${size}px icon lacks opaque white paper or black holes"
done
svg=$icons/scalable/apps/dulcivane.svg
diff=$(rsvg-convert --width 32 --height 32 "$svg" | compare -metric AE - "$icons/32x32/apps/dulcivane.png" null: 2>&1)
[ "$diff" = 0 ] || fail "the scalable icon is not the drawing of the 32px one ($diff pixels differ)"

# Man pages: no groff warnings, and man renders their names.
# Compressed with gzip -9n: no file name and no time in the header, which would make two
# builds of the same sources differ.
for page in dulcivane velm; do
    file=$usr/share/man/man1/$page.1.gz
    header=$(od -An -tx1 -N8 "$file" | tr -d ' ')
    [ "$header" = 1f8b080000000000 ] || fail "$page.1.gz has a name or time in its header: $header"
    warnings=$(zcat "$file" | groff -man -ww -z 2>&1)
    [ -z "$warnings" ] || fail "$page.1: $warnings"
    MANWIDTH=80 man -l "$file" 2>/dev/null | grep -q "^NAME" || fail "$page.1 renders no NAME"
    MANWIDTH=80 man -l "$file" 2>/dev/null | grep -q "^ *$page - " || fail "$page.1 names no $page"
done

# The copyright file is machine-readable and carries LICENSE's terms word for word.
copyright=$usr/share/doc/dulcivane/copyright
head -n 1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "the copyright file does not declare its format"
grep -qx 'Copyright: 2026 the Dulcivane developers' "$copyright" || fail "the copyright file lacks our notice"
terms=$(sed -n '/^Copyright (c)/,$p' "$license" | tail -n +2 | sed '/./,$!d')
stanza=$(sed -n '/^License: Expat$/,/^$/p' "$copyright" | sed '1d;/^$/d;s/^ //;s/^\.$//')
[ "$terms" = "$stanza" ] || fail "the copyright file's Expat terms differ from LICENSE:
$(diff <(echo "$terms") <(echo "$stanza"))"
zcat "$usr/share/doc/dulcivane/changelog.gz" | head -n 1 | grep -q "^dulcivane ($version) " ||
    fail "the changelog does not open with version $version"

# AppStream metainfo: valid, offline, and about what the package installs.
out=$(appstreamcli validate --no-net --pedantic "$usr/$metainfo" 2>&1) || fail "appstreamcli validate: $out"
grep -q "<mediatype>$type</mediatype>" "$usr/$metainfo" || fail "the metainfo does not provide $type"
grep -q '<launchable type="desktop-id">dulcivane.desktop</launchable>' "$usr/$metainfo" ||
    fail "the metainfo does not launch dulcivane.desktop"
grep -q "<release version=\"$version\"" "$usr/$metainfo" || fail "the metainfo has no release $version"

[ "$failures" -eq 0 ] && echo "install tree: all checks passed"
[ "$failures" -eq 0 ]
