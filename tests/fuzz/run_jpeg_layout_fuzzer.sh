#!/usr/bin/env bash
# Builds the libFuzzer target for the host's JPEG marker walk with clang (outside the g++ build
# trees) and runs it for the given number of seconds on a corpus seeded with real JPEG files.
#
# Usage: tests/fuzz/run_jpeg_layout_fuzzer.sh SECONDS
set -euo pipefail

seconds=${1:?usage: run_jpeg_layout_fuzzer.sh SECONDS}
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
work="$root/build/fuzz-jpeg"
corpus="$work/corpus"
mkdir -p "$work" "$corpus"

clang++ -std=c++17 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
  -I"$root/host" -isystem /usr/include/opencv4 \
  "$root/tests/fuzz/JpegLayoutFuzzer.cpp" "$root/host/decode/formats/JpegLayout.cpp" \
  -lopencv_core -o "$work/jpeg_layout_fuzzer"

# Seeds: the first kilobytes of sample photographs, where the markers before the scan lie.
for name in baboon fruits messi5 starry_night; do
  head -c 4096 "/usr/share/doc/opencv-doc/examples/data/$name.jpg" >"$corpus/seed-$name"
done

"$work/jpeg_layout_fuzzer" "$corpus" -max_total_time="$seconds" -max_len=8192 \
  -artifact_prefix="$work/" -print_final_stats=1 2>&1 | tee "$work/fuzz.log"
