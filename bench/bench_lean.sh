#!/usr/bin/env bash
# The viewer's resident memory (bench_memory) and velm's peak resident memory for every command
# beside libvips' command-line tool on jobs of the same size, velm's start-up beside a program that
# links only libc and libpng, and render and thumbnail on 8 cores beside one, in one run. Prints a
# table and exits 0 when every goal is met, 2 when one is not, 1 when the data could not be made.
#   bench/bench_lean.sh BUILD_DIR      (needs vips from libvips-tools, perf, cc and libpng-dev)
# BENCH_JOBS_RUNS (default 3) sets the pairs of runs behind each figure on every core, and
# BENCH_RENDER_ROWS (default the whole roll) the rows rendered.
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
# The roll's first screen as a picture, for libvips' jobs, and the whole roll at zoom 4, the
# picture velm tiles cuts, for libvips' own pyramid writer.
"$velm" render "$big" --zoom 1 --rows 1080 -o "$work/screen.png" --quiet &&
    "$velm" render "$big" --zoom 4 -o "$work/zoom4.png" --quiet || exit 1

# Peak resident memory of one command in MiB, the median of five runs (of one when peak_runs=1).
peak() {
    for _ in $(seq "${peak_runs:-5}"); do
        /usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -n 1
    done | sort -n | sed -n "$(((${peak_runs:-5} + 1) / 2))p" | awk '{ printf "%.1f", $1 / 1024 }'
}
# Processor time of one command in ms (perf's task clock), the mean of 50 runs.
cpu() {
    perf stat -r 50 -x, -e task-clock "$@" 2>&1 >/dev/null | awk -F, '/task-clock/ { printf "%.2f", $1 }'
}
met=0
row() { # label figure limit [no-goal]: a figure beside its peer, with no verdict given no-goal
    local verdict
    verdict=$(awk -v f="$2" -v l="$3" 'BEGIN { print (f <= l) ? "met" : "NOT MET" }')
    [ -z "${4:-}" ] || verdict="(no goal)"
    [ "$verdict" != "NOT MET" ] || met=2
    printf '%-56s %10s %10s %6.2fx %s\n' "$1" "$2" "$3" "$(awk -v f="$2" -v l="$3" 'BEGIN { print f / l }')" "$verdict"
}

screen=$(peak vips avg "$work/screen.png")
printf '%-56s %10s %10s %7s\n' "resident, twin roll 318.5 MiB (MiB)" viewer libvips ratio
# The viewer on the headless screen: after the first picture, End and Home, and its peak.
if "$build/bench/bench_memory" >"$work/viewer.txt"; then
    for figure in "first picture" "End" "Home again (steady)" "peak (VmHWM) over the three"; do
        row "viewer, ${figure% (*} / vips avg of the first screen" \
            "$(awk -v f="$figure" 'index($0, f) == 1 {
                for (i = 2; i <= NF; i++) if ($i == "MiB") { print $(i - 1); exit } }' \
                "$work/viewer.txt")" "$screen"
    done
else
    echo "bench_lean: bench_memory failed: $(cat "$work/viewer.txt")" >&2
    met=2
fi
printf '%-56s %10s %10s %7s\n' "peak resident, twin roll 318.5 MiB (MiB)" velm libvips ratio
row "check / vips avg of the first screen" "$(peak "$velm" check "$big")" "$screen"
row "info / vips avg of the first screen" "$(peak "$velm" info "$big")" "$screen"
row "index / vips avg of the first screen" "$(peak "$velm" index "$big" -o "$work/i.idx" --force)" "$screen"
row "holes / vips avg of the first screen" "$(peak "$velm" holes "$big")" "$screen"
row "midi / vips avg of the first screen" "$(peak "$velm" midi "$big" -o "$work/m.mid" --force)" "$screen"
row "demo of the roll / vips copy of the first screen to .v" \
    "$(peak "$velm" demo "$work/d.velm" --lines 2000000 --width 4000 --layout twin-array --force)" \
    "$(peak vips copy "$work/screen.png" "$work/v.v")"
row "render one screen, zoom 1 / vips copy of it to PNG" \
    "$(peak "$velm" render "$big" --zoom 1 --rows 1080 -o "$work/r.png" --force --quiet)" \
    "$(peak vips copy "$work/screen.png" "$work/v.png")"
row "thumbnail 256 / vips thumbnail of the first screen" \
    "$(peak "$velm" thumbnail "$big" "$work/t.png" --force --quiet)" \
    "$(peak vips thumbnail "$work/screen.png" "$work/vt.png" 256)"
# One run each: the pyramid of the whole roll at zoom 4 (2000 x 500,000 pixels), 254-pixel tiles,
# on every core; tiles has no memory goal (each job holds a chunk of the picture).
row "tiles, zoom 4 / vips dzsave of that picture (one run)" \
    "$(peak_runs=1 peak "$velm" tiles "$big" "$work/tiles" --zoom 4 --force --quiet)" \
    "$(peak_runs=1 peak vips dzsave "$work/zoom4.png" "$work/vtiles" --suffix .png --tile-size 254 \
        --overlap 1)" no-goal

# The peer: a program that starts, links libpng and asks it its version.
cat >"$work/peer.c" <<'PEER'
#include <png.h>
#include <stdio.h>
int main(void) { printf("%u\n", (unsigned)png_access_version_number()); return 0; }
PEER
cc -O2 "$work/peer.c" -o "$work/peer" -lpng || { echo "bench_lean: no C compiler" >&2; exit 1; }
peer=$(cpu "$work/peer")
printf '%-56s %10s %10s %7s\n' "processor time at start-up (ms, goal 2x)" velm "2x peer" ratio
limit=$(awk -v p="$peer" 'BEGIN { print 2 * p }')
row "velm --version" "$(cpu "$velm" --version)" "$limit"
row "velm check, 20,000-line roll" "$(cpu "$velm" check "$small")" "$limit"
echo "(the peer itself: $peer ms; the limits are twice it)"

# Every core: --jobs 8 beside --jobs 1, whole processes, the runs interleaved (1, 8, 1, 8, ...)
# so the machine's load falls on both alike, the median of each; and the two files compared.
runs=${BENCH_JOBS_RUNS:-3}
render_rows=()
[ -n "${BENCH_RENDER_ROWS:-}" ] && render_rows=(--rows "$BENCH_RENDER_ROWS")
render_jobs() { "$velm" render "$big" --zoom 1 "${render_rows[@]}" -o "$1" --jobs "$2" --force --quiet; }
thumbnail_jobs() { "$velm" thumbnail "$big" "$1" --size "$size" --jobs "$2" --force --quiet; }
seconds() { # FILE JOBS COMMAND: the wall time in seconds; false when the command failed
    local TIMEFORMAT=%R
    { time "$3" "$1" "$2"; } 2>"$work/time" && cat "$work/time"
}
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
speedup() { # LABEL GOAL COMMAND
    local one=() eight=() t1 t8 same
    for _ in $(seq "$runs"); do
        t1=$(seconds "$work/jobs1.png" 1 "$3") && t8=$(seconds "$work/jobs8.png" 8 "$3") ||
            { echo "bench_lean: $1 failed" >&2; exit 1; }
        one+=("$t1") eight+=("$t8")
    done
    cmp -s "$work/jobs1.png" "$work/jobs8.png" && same=yes || { same=NO; met=2; }
    t1=$(median "${one[@]}") t8=$(median "${eight[@]}")
    local verdict
    verdict=$(awk -v a="$t1" -v b="$t8" -v g="$2" 'BEGIN { print (a >= g * b) ? "met" : "NOT MET" }')
    [ "$verdict" = met ] || [ "$2" = 0 ] || met=2
    [ "$2" = 0 ] && verdict="(no goal)"
    printf '%-52s %10s %10s %6.2fx %-4s %s\n' "$1" "$t1" "$t8" \
        "$(awk -v a="$t1" -v b="$t8" 'BEGIN { print a / b }')" "$same" "$verdict"
}
# The goal of 4x is render's; a thumbnail draws its bands on every core too, with no goal.
printf '%-52s %10s %10s %7s %-4s %s\n' "on every core (s, median of $runs interleaved, goal 4x)" \
    "--jobs 1" "--jobs 8" faster same goal
echo "(load average before: $(cut -d ' ' -f 1-3 /proc/loadavg))"
speedup "render, zoom 1, ${BENCH_RENDER_ROWS:-every} row(s)" 4 render_jobs
size=4096
speedup "thumbnail --size 4096 (8000 x 8000 drawn at zoom 1)" 0 thumbnail_jobs
size=256
speedup "thumbnail --size 256 (mostly the walk, on one core)" 0 thumbnail_jobs
# What no job count changes: the validation walk every command makes first, on one core.
TIMEFORMAT=%R
{ time "$velm" check "$big" >/dev/null; } 2>"$work/time"
printf '%-52s %10s\n' "velm check of the same roll (the walk before a picture)" "$(cat "$work/time")"
echo "(load average after: $(cut -d ' ' -f 1-3 /proc/loadavg))"
exit $met
