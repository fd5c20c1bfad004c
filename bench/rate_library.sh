#!/usr/bin/env bash
# Measures the command-line host on a library of camera-size photographs: rates it with
# --jobs 1 and --jobs N, and in the same run decodes the same files with plain OpenCV on the
# same number of threads, the reference that rating is compared with.
#
# Usage: bench/rate_library.sh [COUNT [JOBS]]   (defaults: 200 photographs, all cores)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
count=${1:-200}
jobs=${2:-$(nproc)}
width=6000 height=4000
samples=/usr/share/doc/opencv-doc/examples/data

"$root/scripts/setup.sh" release -j6 >&2
cmake --install "$root/build/release" >/dev/null
vyr="$root/build/release/tools/vyr/vyr"
photographs="$root/build/release/bench/vyr_camera_photographs"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "making $count copies of ${width}x${height}..." >&2
"$photographs" copies "$count" "$width" "$height" "$work/library" \
  "$samples"/{baboon,fruits,building,messi5,home,starry_night,butterfly,orange,apple,HappyFish}.jpg

# Warm the page cache, so that both measurements read the files from memory.
cat "$work/library"/* >/dev/null

decode_seconds() { "$photographs" decode "$1" "$work/library" | awk '{print $2}'; }

# Prints "SECONDS PEAK_KILOBYTES" of one rating run.
rate_run() {
  /usr/bin/time -f '%e %M' -o "$work/time" "$vyr" rate --jobs "$1" --format csv "$work/library" \
    >"$work/ratings.csv"
  local rated
  rated=$(($(wc -l <"$work/ratings.csv") - 1))
  [ "$rated" -eq "$count" ] || { echo "rated $rated of $count" >&2; exit 1; }
  cat "$work/time"
}

decoded_megabytes=$(awk -v w=$width -v h=$height 'BEGIN { printf "%.1f", w * h * 3 / 1e6 }')
printf 'cores %s, %s photographs of %sx%s (decoded %s MB each)\n' "$(nproc)" "$count" "$width" \
  "$height" "$decoded_megabytes"
printf '%-6s %14s %14s %10s %14s\n' jobs decode/s rate/s rate/decode peak-RSS-MB
declare -A rate_per_second
for j in 1 "$jobs"; do
  decode=$(decode_seconds "$j")
  read -r rate peak_kb < <(rate_run "$j")
  rate_per_second[$j]=$(awk -v n="$count" -v s="$rate" 'BEGIN { printf "%.3f", n / s }')
  awk -v j="$j" -v n="$count" -v d="$decode" -v r="$rate" -v m="$peak_kb" 'BEGIN {
    printf "%-6s %14.3f %14.3f %10.3f %14.1f\n", j, n / d, n / r, r / d, m / 1024 }'
  echo "$j $peak_kb" >>"$work/peaks"
done
awk -v one="${rate_per_second[1]}" -v many="${rate_per_second[$jobs]}" -v j="$jobs" 'BEGIN {
  printf "speed-up with %d jobs: %.2f (goal at least %.2f)\n", j, many / one, 0.8 * j }'
awk -v j="$jobs" -v size="$decoded_megabytes" '
  NR == 1 { first = $2 } NR == 2 { last = $2 }
  END { if (j > 1) printf "peak memory per added worker: %.1f MB (decoded image %s MB)\n",
          (last - first) / 1024 / (j - 1), size }' "$work/peaks"
