#!/usr/bin/env bash
# A real consumer of the installed thumbnailer entry: tumbler, the thumbnail service of a file
# manager, in a private D-Bus session, asked for a demo roll's thumbnail. The picture it caches
# must be the one velm thumbnail makes.
#   tumbler_test.sh BUILD_DIR      (exit 77: tumbler is not installed)
set -uo pipefail
build=$1

tumblerd=$(ls /usr/lib/*/tumbler-1/tumblerd 2>/dev/null | head -n1)
if [ ! -x "$tumblerd" ] || ! command -v gdbus >/dev/null || ! command -v dbus-run-session >/dev/null; then
    echo "SKIP: tumbler, gdbus or dbus-run-session is not installed"
    exit 77
fi
. "$(dirname "$0")/installed_root.sh"
export PATH="$root/usr/bin:$PATH" XDG_DATA_DIRS="$root/usr/share:/usr/share"
export HOME="$root/home" XDG_CACHE_HOME="$root/home/cache"
mkdir -p "$HOME"
input="$HOME/roll.velm"
velm demo "$input" --lines 3000 --width 1024 --seed 5 >/dev/null || fail "velm demo"
uri="file://$input"
cached="$XDG_CACHE_HOME/thumbnails/normal/$(printf '%s' "$uri" | md5sum | cut -d' ' -f1).png"

# The service is started by hand (no session manager here), asked once it answers, and given a
# while to run the entry's command.
dbus-run-session -- bash -c '
    "$1" >"$HOME/tumbler.log" 2>&1 &
    service=$!
    for _ in $(seq 50); do
        gdbus call --session --dest org.freedesktop.thumbnails.Thumbnailer1 \
            --object-path /org/freedesktop/thumbnails/Thumbnailer1 \
            --method org.freedesktop.thumbnails.Thumbnailer1.Queue \
            "[\"$2\"]" "[\"application/x-velm-scan\"]" normal default 0 >/dev/null 2>&1 && break
        sleep 0.2
    done
    for _ in $(seq 150); do
        [ -s "$3" ] && break
        sleep 0.2
    done
    kill "$service"' _ "$tumblerd" "$uri" "$cached" 2>/dev/null
[ -s "$cached" ] || fail "tumbler cached no thumbnail for $uri"

velm thumbnail --size 128 "$input" "$root/direct.png" || fail "velm thumbnail"
[ "$(identify -format '%w %h' "$cached")" = "$(identify -format '%w %h' "$root/direct.png")" ] ||
    fail "tumbler's thumbnail is $(identify -format '%w x %h' "$cached"), velm's $(identify -format '%w x %h' "$root/direct.png")"
differing=$(compare -metric AE "$cached" "$root/direct.png" null: 2>&1)
[ "$differing" = "0" ] || fail "$differing pixels of tumbler's thumbnail differ from velm's"
echo "tumbler made the thumbnail through the installed entry: $(identify -format '%w x %h' "$cached"), the same pixels as velm thumbnail"
