#!/usr/bin/env bash
# velm render and velm thumbnail write the same file, byte for byte, with one job and with many,
# whatever the zoom, the first row, the size and a split into pieces that does not come out even;
# and the file is a whole PNG: pngcheck passes its chunks, their CRCs and the filters, and
# Python's zlib the one stream the pieces make together, to its end and its Adler-32.
#   jobs_test.sh VELM
set -uo pipefail
velm=$1
# shellcheck source=SCRIPTDIR/../support/scratch.sh
source "$(dirname "$0")/../support/scratch.sh"
command -v pngcheck >/dev/null || fail "pngcheck is needed (scripts/install-deps installs it)"

# The IDAT chunks joined are one zlib stream, checked to its end, of one filter byte and the
# width's pixels a row.
whole_stream() {
    python3 - "$1" <<'CHECK'
import struct, sys, zlib
data = open(sys.argv[1], "rb").read()
at, stream = 8, b""
while at < len(data):
    length, kind = struct.unpack(">I4s", data[at:at + 8])
    if kind == b"IHDR":
        width, height = struct.unpack(">II", data[at + 8:at + 16])
    elif kind == b"IDAT":
        stream += data[at + 8:at + 8 + length]
    at += 12 + length
inflater = zlib.decompressobj()
rows = inflater.decompress(stream)
sys.exit(0 if inflater.eof and not inflater.unused_data and len(rows) == height * (width + 1) else 1)
CHECK
}

# Draws with --jobs 1 and then with more, comparing each file with the first: COMMAND ARGS...
same_for_every_job_count() {
    "$velm" "$@" --jobs 1 --force || fail "$* --jobs 1"
    pngcheck -q "$work/out.png" || fail "$*: pngcheck refuses the picture"
    whole_stream "$work/out.png" || fail "$*: the picture's zlib stream is not whole"
    mv "$work/out.png" "$work/one.png"
    for jobs in 2 7 64; do
        "$velm" "$@" --jobs $jobs --force || fail "$* --jobs $jobs"
        cmp -s "$work/one.png" "$work/out.png" || fail "$*: --jobs $jobs differs"
    done
}

"$velm" demo "$work/roll.velm" --lines 30001 --layout twin-array >/dev/null || fail "velm demo"
"$velm" demo "$work/short.velm" --lines 37 --width 2000 --layout bi-colour >/dev/null ||
    fail "velm demo"
for options in "--zoom 1" "--zoom 3 --from 7" "--zoom 2 --rows 1001 --width 3001" "--zoom 4" \
    "--zoom 1 --rows 1"; do
    # shellcheck disable=SC2086
    same_for_every_job_count render "$work/roll.velm" $options -o "$work/out.png"
done
for size in 256 4096 7; do
    same_for_every_job_count thumbnail "$work/roll.velm" "$work/out.png" --size $size
done
same_for_every_job_count thumbnail "$work/short.velm" "$work/out.png"
echo ok
