#!/usr/bin/env bash
# Configures and builds the library alone in a fresh tree, as a packager or a host project that
# embeds it does: without the programs, the benchmarks and the tests, and so without their
# dependencies (GoogleTest, Google Benchmark, CLI11, nlohmann-json).
set -euo pipefail
source_dir=$1 openvino_dir=$2 jobs=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake -S "$source_dir" -B "$work" -G Ninja \
  -DVYR_BUILD_TOOLS=OFF -DVYR_BUILD_BENCHMARKS=OFF -DBUILD_TESTING=OFF \
  -DOpenVINO_DIR="$openvino_dir" >/dev/null
cmake --build "$work" -j "$jobs" >/dev/null
test -f "$work/src/libvyr_algorithms.so"
# Nothing but the library and its objects is defined.
if ninja -C "$work" -t targets all | grep -E '^(tools|tests|bench)/'; then
  echo "the library-only tree defines targets beyond the library" >&2
  exit 1
fi
