#!/usr/bin/env bash
# Measures the run's memory budget on crafted files: COUNT copies each of a 16-bit TIFF of
# 16384 x 16384 pixels, a WebP of 16383 x 16383 and a PNG of 16000 x 16000 (a few MB each), with
# the packaged sample photographs among them, rated with --jobs JOBS. Prints the peak resident
# memory, how many photographs were rated and the error lines; every sample photograph must be
# rated. DIVISOR divides the crafted files' sides, for a machine that cannot spare the memory;
# BUDGET is passed as --memory-budget (default: the program's own).
#
# Usage: bench/memory_budget.sh [COUNT [JOBS [DIVISOR [BUDGET]]]]   (defaults: 15, 15, 1)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
count=${1:-15}
jobs=${2:-15}
divisor=${3:-1}
budget=${4:-}
samples=/usr/share/doc/opencv-doc/examples/data

"$root/scripts/setup.sh" release -j8 >&2
cmake --install "$root/build/release" >/dev/null
vyr="$root/build/release/tools/vyr/vyr"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CACHE_HOME="$work/cache"
"$root/build/release/bench/vyr_crafted_images" "$work/photographs" "$count" "$divisor"
for name in baboon.jpg fruits.jpg messi5.jpg lena.jpg home.jpg; do
  if [[ -f "$samples/$name" ]]; then
    cp "$samples/$name" "$work/photographs/"
  fi
done
samples_copied=$(find "$work/photographs" -name '*.jpg' | wc -l)

options=(--format jsonl --jobs "$jobs")
if [[ -n "$budget" ]]; then
  options+=(--memory-budget "$budget")
fi
status=0
/usr/bin/time -f '%e %M' -o "$work/time" "$vyr" rate "${options[@]}" "$work/photographs" \
  >"$work/out" 2>"$work/err" || status=$?
read -r seconds peak_kb <"$work/time"
rated=$(wc -l <"$work/out")
rated_samples=$(grep -c '\.jpg"' "$work/out" || true)
echo "crafted files: 3 x $count (sides / $divisor), sample photographs: $samples_copied, jobs: $jobs"
echo "exit status $status, $seconds s, peak $((peak_kb / 1024)) MB, rated $rated" \
  "($rated_samples of $samples_copied sample photographs)"
sed 's|'"$work"'/photographs/||' "$work/err" | sort | uniq -c | sort -rn | head -5
[[ "$rated_samples" -eq "$samples_copied" ]]
