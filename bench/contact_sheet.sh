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

# Prints "SECONDS CPU_SECONDS PEAK_MB" of one run. Rating and reporting alternate, twice, so that
# a change in the machine's load weighs on both alike; CPU seconds drift less than wall time.
timed() {
  /usr/bin/time -f '%e %U %S %M' -o "$work/time" "$@" >/dev/null 2>&1 || [ $? -eq 1 ]
  awk '{ printf "%s %.1f %.0f\n", $1, $2 + $3, $4 / 1024 }' "$work/time"
}
printf 'cores %s, load %s, %s photographs of %sx%s, %s jobs\n' "$(nproc)" \
  "$(cut -d' ' -f1 /proc/loadavg)" "$count" "$width" "$height" "$jobs"
for round in 1 2; do
  read -r rate rate_cpu rate_mb < <(timed "$vyr" rate --jobs "$jobs" --format csv "$work/library")
  read -r report report_cpu report_mb < <(timed "$vyr" report --jobs "$jobs" \
    -o "$work/sheet.html" "$work/library")
  awk -v r="$rate" -v rc="$rate_cpu" -v rm="$rate_mb" -v p="$report" -v pc="$report_cpu" \
    -v pm="$report_mb" -v n="$round" 'BEGIN {
    printf "round %d: rate %.1f s (%.1f CPU s, peak %d MB), report %.1f s (%.1f CPU s, peak %d MB): report / rate %.3f wall, %.3f CPU\n",
      n, r, rc, rm, p, pc, pm, p / r, pc / rc }'
done
printf 'thumbnails beside the page: %s files, %s\n' "$(ls "$work/sheet_files" | wc -l)" \
  "$(du -sh "$work/sheet_files" | cut -f1)"
printf 'load at the end %s\n' "$(cut -d' ' -f1 /proc/loadavg)"
/usr/bin/python3 "$root/bench/contact_sheet_page.py" "$work/sheet.html" 3
