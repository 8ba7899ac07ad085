#!/usr/bin/env bash
# velm's peak resident memory beside libvips' command-line tool on jobs of the same size, and
# velm's start-up beside a program that links only libc and libpng, in one run. Prints a table
# and exits 0 when every goal is met, 2 when one is not, 1 when the data could not be made.
#   bench/bench_lean.sh BUILD_DIR      (needs vips from libvips-tools, perf, cc and libpng-dev)
set -uo pipefail
build=${1:-build/linux}
velm=$build/tools/velm/velm
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
command -v vips >/dev/null || { echo "bench_lean: vips (libvips-tools) is needed" >&2; exit 1; }

big=$work/twin.velm small=$work/small.velm
"$velm" demo "$big" --lines 2000000 --width 4000 --layout twin-array >/dev/null &&
    "$velm" demo "$small" --lines 20000 --width 4000 --layout twin-array >/dev/null ||
    { echo "bench_lean: the demo rolls could not be written" >&2; exit 1; }
# The roll's first screen as a picture, for libvips' jobs.
"$velm" render "$big" --zoom 1 --rows 1080 -o "$work/screen.png" --quiet || exit 1

# Peak resident memory of one command in MiB, the median of five runs.
peak() {
    for _ in 1 2 3 4 5; do
        /usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -n 1
    done | sort -n | sed -n 3p | awk '{ printf "%.1f", $1 / 1024 }'
}
# Processor time of one command in ms (perf's task clock), the mean of 50 runs.
cpu() {
    perf stat -r 50 -x, -e task-clock "$@" 2>&1 >/dev/null | awk -F, '/task-clock/ { printf "%.2f", $1 }'
}
met=0
row() { # label figure limit
    local verdict
    verdict=$(awk -v f="$2" -v l="$3" 'BEGIN { print (f <= l) ? "met" : "NOT MET" }')
    [ "$verdict" = met ] || met=2
    printf '%-52s %10s %10s %6.2fx %s\n' "$1" "$2" "$3" "$(awk -v f="$2" -v l="$3" 'BEGIN { print f / l }')" "$verdict"
}

printf '%-52s %10s %10s %7s\n' "peak resident, twin roll 318.5 MiB (MiB)" velm libvips ratio
row "check / vips avg of the first screen" "$(peak "$velm" check "$big")" "$(peak vips avg "$work/screen.png")"
row "info / vips avg of the first screen" "$(peak "$velm" info "$big")" "$(peak vips avg "$work/screen.png")"
row "render one screen, zoom 1 / vips copy of it to PNG" \
    "$(peak "$velm" render "$big" --zoom 1 --rows 1080 -o "$work/r.png" --force --quiet)" \
    "$(peak vips copy "$work/screen.png" "$work/v.png")"
row "thumbnail 256 / vips thumbnail of the first screen" \
    "$(peak "$velm" thumbnail "$big" "$work/t.png" --force --quiet)" \
    "$(peak vips thumbnail "$work/screen.png" "$work/vt.png" 256)"

# The peer: a program that starts, links libpng and asks it its version.
cat >"$work/peer.c" <<'PEER'
#include <png.h>
#include <stdio.h>
int main(void) { printf("%u\n", (unsigned)png_access_version_number()); return 0; }
PEER
cc -O2 "$work/peer.c" -o "$work/peer" -lpng || { echo "bench_lean: no C compiler" >&2; exit 1; }
peer=$(cpu "$work/peer")
printf '%-52s %10s %10s %7s\n' "processor time at start-up (ms, goal 2x)" velm peer ratio
limit=$(awk -v p="$peer" 'BEGIN { print 2 * p }')
row "velm --version" "$(cpu "$velm" --version)" "$limit"
row "velm check, 20,000-line roll" "$(cpu "$velm" check "$small")" "$limit"
echo "(the peer itself: $peer ms; the limits are twice it)"
exit $met
