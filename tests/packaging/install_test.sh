#!/usr/bin/env bash
# Installs the build into a temporary DESTDIR and checks the tree: exactly the expected files,
# programs that run from there, a valid desktop entry that opens our file type, a MIME package
# that gives *.velm that type, icons of the stated sizes and man pages without warnings.
#   install_test.sh BUILD_DIR PACKAGING_SOURCE_DIR "16;32;..."
set -uo pipefail
build=$1
source=$2
IFS=';' read -r -a sizes <<<"$3"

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
expected=(bin/dulcivane bin/velm share/applications/dulcivane.desktop
    share/mime/packages/velm-mime.xml share/man/man1/dulcivane.1 share/man/man1/velm.1
    share/thumbnailers/dulcivane.thumbnailer)
for size in "${sizes[@]}"; do
    expected+=("share/icons/hicolor/${size}x${size}/apps/dulcivane.png"
        "share/icons/hicolor/${size}x${size}/mimetypes/application-x-velm-scan.png")
done
# The tiles page and its viewer, as the build stages them, where velm tiles is built.
web=$build/tools/share/dulcivane/web
if [ -d "$web" ]; then
    while IFS= read -r file; do
        expected+=("share/dulcivane/web/$file")
    done < <(cd "$web" && find . -type f -printf '%P\n')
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

# Icons: PNGs of their stated size, each the 32 pixel map scaled by nearest neighbour (the source
# pixel under each pixel's centre), so every size uses only the map's colours.
icons=$usr/share/icons/hicolor
reference=$icons/32x32/apps/dulcivane.png
colours() { convert "$1" -unique-colors -depth 8 txt:- | sed -n 's/.*\(#[0-9A-F]\{6\}\).*/\1/p' | sort; }
for size in "${sizes[@]}"; do
    for icon in "$icons/${size}x${size}/apps/dulcivane.png" \
        "$icons/${size}x${size}/mimetypes/application-x-velm-scan.png"; do
        got=$(identify -format '%m %wx%h' "$icon" 2>&1)
        [ "$got" = "PNG ${size}x${size}" ] || fail "$icon is '$got'"
    done
    icon=$icons/${size}x${size}/apps/dulcivane.png
    extra=$(comm -23 <(colours "$icon") <(colours "$reference"))
    [ -z "$extra" ] || fail "${size}px icon has colours not in the map: $extra"
    if [ "$size" -ne 32 ]; then
        diff=$(convert "$reference" -filter point -resize "${size}x${size}" png:- |
            compare -metric AE - "$icon" null: 2>&1)
        [ "$diff" = 0 ] || fail "${size}px icon differs from the map scaled in $diff pixels"
    fi
done
[ "$(colours "$reference" | wc -l)" -gt 2 ] || fail "the 32px icon has hardly any colours"

# Man pages: no groff warnings, and man renders their names.
for page in dulcivane velm; do
    file=$usr/share/man/man1/$page.1
    warnings=$(groff -man -ww -z "$file" 2>&1)
    [ -z "$warnings" ] || fail "$page.1: $warnings"
    MANWIDTH=80 man -l "$file" 2>/dev/null | grep -q "^NAME" || fail "$page.1 renders no NAME"
    MANWIDTH=80 man -l "$file" 2>/dev/null | grep -q "^ *$page - " || fail "$page.1 names no $page"
done

[ "$failures" -eq 0 ] && echo "install tree: all checks passed"
[ "$failures" -eq 0 ]
