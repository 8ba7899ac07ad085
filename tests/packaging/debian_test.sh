#!/usr/bin/env bash
# Builds the Debian package with cpack, installs it, checks that the desktop knows .velm files as
# our type and offers the viewer for them and that velm runs from /usr/bin, then removes the
# package again. Needs root; skips (exit 77) when not root or when dulcivane is already installed,
# so that a user's own installation is never touched.
#   debian_test.sh BUILD_DIR
set -uo pipefail
build=$1
SKIP=77

if [ "$(id -u)" -ne 0 ]; then
    echo "SKIP: installing a package needs root"
    exit $SKIP
fi
if dpkg-query -W -f='${Status}' dulcivane 2>/dev/null | grep -q 'ok installed'; then
    echo "SKIP: the dulcivane package is already installed on this machine; it is left alone"
    exit $SKIP
fi

work=$(mktemp -d)
installed=0
cleanup() {
    if [ "$installed" -eq 1 ]; then
        dpkg -r dulcivane >"$work/remove.log" 2>&1 || { echo "FAIL: dpkg -r"; cat "$work/remove.log"; }
    fi
    rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

if ! cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log"
    echo "FAIL: cpack"
    exit 1
fi
deb=$(find "$work/out" -maxdepth 1 -name 'dulcivane_*.deb')
[ -n "$deb" ] || { echo "FAIL: cpack made no dulcivane_*.deb"; ls -l "$work/out"; exit 1; }

# The control record.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = dulcivane ] || fail "Package is '$(field Package)'"
[[ "$(field Maintainer)" = "The Dulcivane developers <"*@*">" ]] || fail "Maintainer is '$(field Maintainer)'"
depends=$(field Depends)
# The message boxes' font as well as the libraries.
for package in libsdl2-2.0-0 libsdl2-ttf-2.0-0 libpng16-16 fonts-dejavu-core; do
    grep -q "\b$package\b" <<<"$depends" || fail "Depends '$depends' lacks $package"
done
listing=$(dpkg-deb -c "$deb")
for path in ./usr/bin/dulcivane ./usr/bin/velm ./usr/share/applications/dulcivane.desktop \
    ./usr/share/mime/packages/velm-mime.xml ./usr/share/icons/hicolor/256x256/apps/dulcivane.png \
    ./usr/share/icons/hicolor/scalable/apps/dulcivane.svg ./usr/share/doc/dulcivane/copyright \
    ./usr/share/man/man1/velm.1.gz ./usr/share/metainfo/org.dulcivane.dulcivane.metainfo.xml; do
    grep -q " $path\$" <<<"$listing" || fail "the package lacks $path"
done
# The programs velm runs for tiles and demo --from-midi, with the libraries they load.
for program in velm-tiles:libpng16-16 velm-from-midi:libsmf0; do
    if [ -x "$build/tools/libexec/dulcivane/${program%:*}" ]; then
        grep -q " ./usr/libexec/dulcivane/${program%:*}\$" <<<"$listing" ||
            fail "the package lacks ${program%:*}"
        grep -q "\b${program#*:}\b" <<<"$depends" || fail "Depends '$depends' lacks ${program#*:}"
    fi
done

before=$(dpkg-query -W -f='${Package}\n' | sort)
if ! dpkg -i "$deb" >"$work/install.log" 2>&1; then
    cat "$work/install.log"
    installed=1
    echo "FAIL: dpkg -i"
    exit 1
fi
installed=1

# A clean desktop session of nobody in particular, so no user's own choices interfere.
session=(env -i PATH=/usr/bin:/bin HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
    XDG_DATA_HOME="$work/home/.local/share" XDG_DATA_DIRS=/usr/share)
mkdir -p "$work/home"
/usr/bin/velm demo "$work/x.velm" --lines 40 --layout twin >/dev/null || fail "velm demo from /usr/bin"
filetype=$("${session[@]}" xdg-mime query filetype "$work/x.velm")
[ "$filetype" = application/x-velm-scan ] || fail "xdg-mime query filetype gives '$filetype'"
default=$("${session[@]}" xdg-mime query default application/x-velm-scan)
[ "$default" = dulcivane.desktop ] || fail "xdg-mime query default gives '$default'"
out=$(/usr/bin/velm check "$work/x.velm")
status=$?
[ "$status" -eq 0 ] && grep -qx "$work/x.velm: ok 4000x40 twin-array" <<<"$out" ||
    fail "velm check from /usr/bin exits $status saying '$out'"
man -w dulcivane >/dev/null 2>&1 || fail "man cannot find dulcivane(1)"

# A double-click: the distribution's file opener, in a private X server, starts the viewer on
# the roll, whose window then carries the roll's path as its title.
opened() {
    local display=90 server opener window=""
    while [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
    Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    server=$!
    for _ in $(seq 50); do DISPLAY=":$display" xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
    "${session[@]}" DISPLAY=":$display" xdg-open "$work/x.velm" >"$work/open.log" 2>&1 &
    opener=$!
    for _ in $(seq 100); do
        window=$(DISPLAY=":$display" xdotool search --name "^$work/x.velm\$" 2>/dev/null | head -n 1)
        [ -n "$window" ] && break
        sleep 0.1
    done
    pkill -f "^/usr/bin/dulcivane $work/x.velm" 2>/dev/null
    pkill -f "^dulcivane $work/x.velm" 2>/dev/null
    kill "$opener" 2>/dev/null
    wait "$opener" 2>/dev/null
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null
    [ -n "$window" ]
}
if command -v Xvfb >/dev/null && command -v xdotool >/dev/null; then
    opened || fail "xdg-open did not bring up the viewer on the roll ($(cat "$work/open.log"))"
else
    echo "note: Xvfb or xdotool missing, the double-click check is left out"
fi

# Removing leaves the machine as it was: the package, its files and its type are gone.
installed=0
dpkg -r dulcivane >"$work/remove.log" 2>&1 || { cat "$work/remove.log"; fail "dpkg -r"; }
after=$(dpkg-query -W -f='${Package}\n' | sort)
[ "$before" = "$after" ] || fail "installed packages differ after removal: $(diff <(echo "$before") <(echo "$after"))"
[ ! -e /usr/bin/dulcivane ] && [ ! -e /usr/bin/velm ] || fail "programs left in /usr/bin"
filetype=$("${session[@]}" xdg-mime query filetype "$work/x.velm")
[ "$filetype" != application/x-velm-scan ] || fail "the type outlives the package"

[ "$failures" -eq 0 ] && echo "Debian package: all checks passed"
[ "$failures" -eq 0 ]
