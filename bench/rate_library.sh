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
# The host decodes JPEG files reduced as far as they still cover twice the default network's
# 384 x 256 input; this is that decoding alone.
reduced_decode_seconds() {
  "$photographs" decode-reduced "$1" "$work/library" 768 512 | awk '{print $2}'
}

# Prints "SECONDS CPU_SECONDS PEAK_KILOBYTES" of one rating run over the given paths.
rate_run() {
  local jobs=$1 expected=$2
  shift 2
  /usr/bin/time -f '%e %U %S %M' -o "$work/time" "$vyr" rate --jobs "$jobs" --format csv "$@" \
    >"$work/ratings.csv"
  local rated
  rated=$(($(wc -l <"$work/ratings.csv") - 1))
  [ "$rated" -eq "$expected" ] || { echo "rated $rated of $expected" >&2; exit 1; }
  awk '{ printf "%s %.2f %s\n", $1, $2 + $3, $4 }' "$work/time"
}

decoded_megabytes=$(awk -v w=$width -v h=$height 'BEGIN { printf "%.1f", w * h * 3 / 1e6 }')
printf 'cores %s, %s photographs of %sx%s (decoded %s MB each)\n' "$(nproc)" "$count" "$width" \
  "$height" "$decoded_megabytes"
printf '%-5s %9s %17s %8s %12s %20s %10s %12s\n' jobs decode/s reduced-decode/s rate/s \
  rate/decode rate/reduced-decode cores-used peak-RSS-MB
declare -A seconds
for j in 1 "$jobs"; do
  decode=$(decode_seconds "$j")
  reduced=$(reduced_decode_seconds "$j")
  read -r rate cpu peak_kb < <(rate_run "$j" "$count" "$work/library")
  seconds[$j]=$rate
  awk -v j="$j" -v n="$count" -v d="$decode" -v e="$reduced" -v r="$rate" -v c="$cpu" \
    -v m="$peak_kb" 'BEGIN {
    printf "%-5s %9.2f %17.2f %8.2f %12.3f %20.3f %10.1f %12.1f\n", j, n / d, n / e, n / r, r / d,
      r / e, c / r, m / 1024 }'
  echo "$j $peak_kb" >>"$work/peaks"
done
# The start-up (loading the library, compiling the networks, reading the tags) is paid once per
# run; a run over one photograph measures it.
read -r startup _ _ < <(rate_run 1 1 "$work/library/photo-0000.jpg")
awk -v one="${seconds[1]}" -v many="${seconds[$jobs]}" -v s="$startup" -v j="$jobs" 'BEGIN {
  printf "speed-up with %d jobs: %.2f (goal at least %.2f); after the start-up of %.2f s: %.2f\n",
    j, one / many, 0.8 * j, s, (one - s) / (many - s) }'
awk -v j="$jobs" -v size="$decoded_megabytes" '
  NR == 1 { first = $2 } NR == 2 { last = $2 }
  END { if (j > 1) printf "peak memory per added worker: %.1f MB (decoded image %s MB whole)\n",
          (last - first) / 1024 / (j - 1), size }' "$work/peaks"
