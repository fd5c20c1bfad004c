#!/usr/bin/env bash
# Measures `vyr report` on a library of photographs: its run time against `vyr rate` over the
# same files in the same run, the page's size, and how long the page takes to become usable in
# headless Chromium (bench/contact_sheet_page.py).
#
# Usage: bench/contact_sheet.sh [COUNT [JOBS]]   (defaults: 5000 photographs, all cores)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
count=${1:-5000}
jobs=${2:-$(nproc)}
width=3000 height=2000
samples=/usr/share/doc/opencv-doc/examples/data

"$root/scripts/setup.sh" release -j6 >&2
cmake --install "$root/build/release" >/dev/null
vyr="$root/build/release/tools/vyr/vyr"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "making $count copies of ${width}x${height}..." >&2
"$root/build/release/bench/vyr_camera_photographs" copies "$count" "$width" "$height" \
  "$work/library" \
  "$samples"/{baboon,fruits,building,messi5,home,starry_night,butterfly,orange,apple,HappyFish}.jpg
cat "$work/library"/* >/dev/null

seconds() { /usr/bin/time -f '%e' -o "$work/time" "$@" >/dev/null 2>&1; cat "$work/time"; }
rate=$(seconds "$vyr" rate --jobs "$jobs" --format csv "$work/library")
report=$(seconds "$vyr" report --jobs "$jobs" -o "$work/sheet.html" "$work/library")
printf 'cores %s, load %s, %s photographs of %sx%s, %s jobs\n' "$(nproc)" \
  "$(cut -d' ' -f1 /proc/loadavg)" "$count" "$width" "$height" "$jobs"
awk -v r="$rate" -v p="$report" 'BEGIN {
  printf "rate %.1f s, report %.1f s: report / rate %.3f\n", r, p, p / r }'
/usr/bin/python3 "$root/bench/contact_sheet_page.py" "$work/sheet.html" 3
