#!/usr/bin/env bash
# Measures decoding a camera RAW file from its embedded JPEG preview against decoding the same
# JPEG on its own, as the host decodes both (reduced as far as they still cover 768 x 512, twice
# the default network's input). No package ships a camera's RAW file, so the file is a DNG
# written here as cameras and converters write them: a full-size JPEG preview (a real photograph
# of Debian's opencv-doc, fruits.jpg, at 6000 x 4000, the JPEG itself) in its first directory and
# a small sensor mosaic in a sub-directory.
#
# Usage: bench/raw_preview.sh [WIDTH HEIGHT]   (default 6000 4000)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
width=${1:-6000}
height=${2:-4000}
samples=/usr/share/doc/opencv-doc/examples/data
benchmark="$root/build/release/bench/vyr_raw_preview_benchmark"
photographs="$root/build/release/bench/vyr_camera_photographs"
[ -x "$benchmark" ] && [ -x "$photographs" ] || {
  echo "build the release tree first (scripts/setup.sh release)" >&2
  exit 1
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$photographs" copies 1 "$width" "$height" "$work" "$samples/fruits.jpg" >/dev/null
jpeg=$(find "$work" -name '*.jpg' | head -n 1)

/usr/bin/python3 - "$jpeg" "$work/photograph.dng" <<'PYTHON'
import struct
import sys

from PIL import Image

jpeg_file, output = sys.argv[1:3]
preview = open(jpeg_file, "rb").read()
width, height = Image.open(jpeg_file).size
# A 240 x 160 RGGB mosaic of mid grey: the sensor data the preview stands for.
mosaic_width, mosaic_height = 240, 160
mosaic = struct.pack("<%dH" % (mosaic_width * mosaic_height), *([20000] * (mosaic_width * mosaic_height)))

SHORT, LONG, ASCII, BYTE, RATIONAL, SRATIONAL = 3, 4, 2, 1, 5, 10
SIZES = {BYTE: 1, ASCII: 1, SHORT: 2, LONG: 4, RATIONAL: 8, SRATIONAL: 8}
FORMATS = {BYTE: "B", SHORT: "H", LONG: "I", RATIONAL: "I", SRATIONAL: "i"}

def entry(tag, kind, values):
    if kind == ASCII:
        data = values.encode() + b"\0"
        return tag, kind, len(data), data
    count = len(values) // 2 if kind in (RATIONAL, SRATIONAL) else len(values)
    return tag, kind, count, struct.pack("<%d%s" % (len(values), FORMATS[kind]), *values)

def rationals(values):
    flat = []
    for value in values:
        flat += [int(round(value * 10000)), 10000]
    return flat

# Two directories, each followed by the values too long for its entries; the strips last.
def directory_size(entries):
    extra = sum(len(data) + len(data) % 2 for _, _, _, data in entries if len(data) > 4)
    return 2 + 12 * len(entries) + 4 + extra

def layout(first, second):
    first_at = 8
    second_at = first_at + directory_size(first)
    strips_at = second_at + directory_size(second)
    return first_at, second_at, strips_at, strips_at + len(preview) + len(preview) % 2

def directories(first_at, second_at, preview_at, mosaic_at):
    first = [entry(254, LONG, [1]), entry(256, LONG, [width]), entry(257, LONG, [height]),
             entry(258, SHORT, [8, 8, 8]), entry(259, SHORT, [7]), entry(262, SHORT, [6]),
             entry(271, ASCII, "vyr"), entry(272, ASCII, "sample camera"),
             entry(273, LONG, [preview_at]), entry(274, SHORT, [1]), entry(277, SHORT, [3]),
             entry(278, LONG, [height]), entry(279, LONG, [len(preview)]),
             entry(330, LONG, [second_at]), entry(50706, BYTE, [1, 4, 0, 0]),
             entry(50707, BYTE, [1, 1, 0, 0]), entry(50708, ASCII, "vyr sample camera"),
             entry(50721, SRATIONAL, rationals([3.2406, -1.5372, -0.4986, -0.9689, 1.8758,
                                                0.0415, 0.0557, -0.2040, 1.0570])),
             entry(50728, RATIONAL, rationals([1, 1, 1])), entry(50778, SHORT, [21])]
    second = [entry(254, LONG, [0]), entry(256, LONG, [mosaic_width]),
              entry(257, LONG, [mosaic_height]), entry(258, SHORT, [16]),
              entry(259, SHORT, [1]), entry(262, SHORT, [32803]), entry(273, LONG, [mosaic_at]),
              entry(277, SHORT, [1]), entry(278, LONG, [mosaic_height]),
              entry(279, LONG, [len(mosaic)]), entry(33421, SHORT, [2, 2]),
              entry(33422, BYTE, [0, 1, 1, 2]), entry(50717, LONG, [65535])]
    return first, second

def encode(entries, at, following):
    head = struct.pack("<H", len(entries))
    extra = b""
    extra_at = at + 2 + 12 * len(entries) + 4
    for tag, kind, count, data in entries:
        if len(data) <= 4:
            head += struct.pack("<HHI", tag, kind, count) + data.ljust(4, b"\0")
        else:
            head += struct.pack("<HHII", tag, kind, count, extra_at + len(extra))
            extra += data + b"\0" * (len(data) % 2)
    return head + struct.pack("<I", following) + extra

# The offsets do not change the directories' sizes, so one pass with placeholders fixes them.
first_at, second_at, preview_at, mosaic_at = layout(*directories(0, 0, 0, 0))
first, second = directories(first_at, second_at, preview_at, mosaic_at)
with open(output, "wb") as dng:
    dng.write(b"II*\0" + struct.pack("<I", first_at))
    dng.write(encode(first, first_at, 0))
    dng.write(encode(second, second_at, 0))
    dng.write(preview + b"\0" * (len(preview) % 2))
    dng.write(mosaic)
PYTHON

echo "JPEG preview of ${width} x ${height}, decoded to cover 768 x 512:" >&2
"$benchmark" "$work/photograph.dng" "$jpeg" 768 512 --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true
