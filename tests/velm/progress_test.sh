#!/usr/bin/env bash
# velm render shows "velm render: N of M rows" on a terminal and erases it; on a pipe, or with
# --quiet, it says nothing. The picture is the same either way.
#   progress_test.sh VELM
set -uo pipefail
velm=$1
# shellcheck source=SCRIPTDIR/../support/scratch.sh
source "$(dirname "$0")/../support/scratch.sh"

"$velm" demo "$work/roll.velm" --lines 40000 >/dev/null || fail "velm demo"
render="$velm render $work/roll.velm --zoom 1 -o"
# On a terminal: script(1) runs the command on a pseudo-terminal and keeps what it shows.
script -qec "$render $work/terminal.png" "$work/terminal.log" >/dev/null ||
    fail "velm render on a terminal"
grep -qa $'\rvelm render: [0-9]* of 40000 rows' "$work/terminal.log" ||
    fail "no progress line on a terminal: $(od -c "$work/terminal.log" | head -n 5)"
script -qec "$render $work/quiet.png --quiet" "$work/quiet.log" >/dev/null ||
    fail "velm render --quiet on a terminal"
! grep -qa 'velm render: ' "$work/quiet.log" || fail "--quiet still shows a progress line"
$render "$work/pipe.png" 2>"$work/pipe.err" | cat || fail "velm render on a pipe"
[ ! -s "$work/pipe.err" ] || fail "velm render wrote to a pipe: $(cat "$work/pipe.err")"
cmp -s "$work/terminal.png" "$work/pipe.png" && cmp -s "$work/quiet.png" "$work/pipe.png" ||
    fail "the pictures differ"
echo ok
