#!/usr/bin/env bash
# Installs the built library into a fresh prefix and builds and runs a host project outside the
# tree against it with find_package(vyr).
set -euo pipefail
build_dir=$1 source_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install "$build_dir" --prefix "$work/prefix" >/dev/null
cmake -S "$source_dir/tests/install/host" -B "$work/build" -G Ninja \
  -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/build" >/dev/null
output=$("$work/build/outside_host")
echo "$output"
grep -qx "AlgorithmsException: 100: from the installed library" <<<"$output"
grep -qx "quality-v quality" <<<"$output"
grep -qxF "[224 x 224 from (38, 0)]" <<<"$output"
