#!/usr/bin/env bash
# Builds the libFuzzer target for reading region text with clang (outside the g++ build trees)
# and runs it for the given number of seconds on a corpus seeded with valid region lines.
# Every input is at most 1024 bytes, so an allocation above 64 MB is reported as a finding.
#
# Usage: tests/fuzz/run_region_fuzzer.sh SECONDS
set -euo pipefail

seconds=${1:?usage: run_region_fuzzer.sh SECONDS}
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
work="$root/build/fuzz"
corpus="$work/corpus"
mkdir -p "$work" "$corpus"

clang++ -std=c++17 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
  -I"$root/include" -I"$root/src" -isystem /usr/include/opencv4 \
  "$root/tests/fuzz/RegionTextFuzzer.cpp" \
  "$root"/src/vyr/algorithms/segmentation/*.cpp \
  "$root"/src/vyr/algorithms/ip/*.cpp \
  -lboost_serialization -lopencv_imgproc -lopencv_core \
  -o "$work/region_text_fuzzer"

# Seeds: the first byte picks the region type, the rest is the region line.
seed() {
  printf '%b%s\n' "$1" "$2" >"$corpus/seed-$3"
}
header='22 serialization::archive 18'
seed '\x01' "$header 0 0 0 0 8 detector 2 1 0 0 5.000000000e-01 2.500000000e-01 2.000000030e-01 1.000000015e-01 0.000000000e+00" rectangle
seed '\x01' "${header/18/12} 0 0 0 0 0  2 1 0 0 5.000000000e-01 2.500000000e-01 2.000000030e-01 1.000000015e-01 3.000000000e+01" rectangle-12
seed '\x02' "$header 0 0 0 0 1 c -4 2 0 0 5.000000000e-01 1.000000000e+00 2.500000000e-01" circle
seed '\x03' "$header 0 0 0 0 4 poly 0 3 0 0 0 0" polygon-empty
seed '\x03' "$header 0 0 0 0 4 poly 0 3 0 0 2 0 0 0 1.000000015e-01 2.000000030e-01 3.000000119e-01 4.000000060e-01" polygon
seed '\x04' "$header 0 0 0 0 5 faces 3 4 0 0 5.000000000e-01 2.500000000e-01 2.000000030e-01 1.000000015e-01 0.000000000e+00 -1.000000000e+00 -1.000000000e+00 -1.000000000e+00 -1.000000000e+00 0.000000000e+00 -1.000000000e+00 -1.000000000e+00 -1.000000000e+00 -1.000000000e+00 0.000000000e+00" face
seed '\x05' "$header 0 0 0 0 5 faces 3 5 0 0 5.000000000e-01 2.500000000e-01 2.000000030e-01 1.000000015e-01 1.000000000e+01 4.000000000e-01 2.000000000e-01 5.000000000e-02 5.000000000e-02 4.000000000e+02 6.000000000e-01 2.000000000e-01 5.000000000e-02 5.000000000e-02 -5.000000000e+00" face-eyes
seed '\x06' "$header 0 0 0 0 5 faces 3 6 0 0 5.000000000e-01 2.500000000e-01 2.000000030e-01 1.000000015e-01 0.000000000e+00 -1.000000000e+00 -1.000000000e+00 -1.000000000e+00 -1.000000000e+00 0.000000000e+00 -1.000000000e+00 -1.000000000e+00 -1.000000000e+00 -1.000000000e+00 0.000000000e+00" face-6

"$work/region_text_fuzzer" "$corpus" -max_total_time="$seconds" -max_len=1024 \
  -malloc_limit_mb=64 -artifact_prefix="$work/" -print_final_stats=1 2>&1 | tee "$work/fuzz.log"
