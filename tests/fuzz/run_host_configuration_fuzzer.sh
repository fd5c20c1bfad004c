#!/usr/bin/env bash
# Builds the libFuzzer target for the host configuration reader with clang (outside the g++
# build trees) and runs it for the given number of seconds on a corpus seeded with the committed
# configuration and variants whose paths resolve in the fuzzer's folder. Inputs are at most
# 16 KiB, so an allocation above 128 MB is reported as a finding.
#
# Usage: tests/fuzz/run_host_configuration_fuzzer.sh SECONDS
set -euo pipefail

seconds=${1:?usage: run_host_configuration_fuzzer.sh SECONDS}
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
work="$root/build/fuzz/host-configuration"
corpus="$work/corpus"
mkdir -p "$work" "$corpus"

clang++ -std=c++17 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
  -I"$root/host" -I"$root/include" \
  "$root/tests/fuzz/HostConfigurationFuzzer.cpp" "$root/host/configuration/HostConfiguration.cpp" \
  -o "$work/host_configuration_fuzzer"

cp "$root/data/vyr-host.json" "$corpus/seed-default.json"
sed -e 's|"\.\./models/image-quality\.xml"|"n.xml"|; s|"\.\./models/image-quality\.bin"|"n.bin"|' \
  -e 's|"ImageQualityTags\.xml"|"tags.xml"|; s|"/usr/share/opencv4/[^"]*"|"cascade.xml"|' \
  "$root/data/vyr-host.json" >"$corpus/seed-resolving.json"

"$work/host_configuration_fuzzer" "$corpus" -max_total_time="$seconds" -max_len=16384 \
  -malloc_limit_mb=128 -timeout=10 -artifact_prefix="$work/" -print_final_stats=1 2>&1 |
  tee "$work/fuzz.log"
