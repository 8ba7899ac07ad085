#!/usr/bin/env bash
# velm render draws the same picture, byte for byte, with one job and with many, whatever the
# zoom, the first row and a band split that does not come out even.
#   jobs_test.sh VELM
set -uo pipefail
velm=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*"
    exit 1
}

"$velm" demo "$work/roll.velm" --lines 30001 --layout twin-array >/dev/null || fail "velm demo"
for options in "--zoom 1" "--zoom 3 --from 7" "--zoom 2 --rows 1001 --width 3001" "--zoom 4"; do
    # shellcheck disable=SC2086
    "$velm" render "$work/roll.velm" $options --jobs 1 -o "$work/one.png" --force ||
        fail "render $options --jobs 1"
    for jobs in 2 7 64; do
        # shellcheck disable=SC2086
        "$velm" render "$work/roll.velm" $options --jobs $jobs -o "$work/many.png" --force ||
            fail "render $options --jobs $jobs"
        cmp -s "$work/one.png" "$work/many.png" || fail "render $options: --jobs $jobs differs"
    done
done
echo ok
