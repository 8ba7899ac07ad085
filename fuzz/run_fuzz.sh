#!/usr/bin/env bash
# Seeds the corpus with small demo rolls of each layout and a few damaged copies, then fuzzes for
# a bounded time. A crash fails the test and leaves its input beside the corpus.
set -euo pipefail
fuzzer=$1 velm=$2 corpus=$3 seconds=$4
mkdir -p "$corpus"
for layout in single twin bicolour; do
    seed="$corpus/seed-$layout.velm"
    [ -f "$seed" ] || "$velm" demo "$seed" --lines 40 --width 24 --layout "$layout" --seed 7 >/dev/null
    head -c 100 "$seed" >"$corpus/cut-$layout.velm"
done
cd "$(dirname "$corpus")"
exec "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 "$corpus"
