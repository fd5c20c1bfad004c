#!/usr/bin/env bash
# Measures the command-line host on libraries of real-sized JPEG photographs made from the
# packaged sample photographs, side by side in one run:
#  - rating (JSON Lines, faces and eyes reported) against decoding the same files the way the
#    host decodes them (reduced by the JPEG decoder as far as the networks allow), with
#    --jobs 1 and --jobs N, on camera-size (6000x4000, 24 MP) and on small (2000x1500, 3 MP)
#    photographs;
#  - a run over one photograph: wall time and peak memory, with the compiled networks taken
#    from the engine's cache and compiled afresh;
#  - how soon the first row of a long run appears.
#
# Usage: bench/rate_library.sh [COUNT [JOBS]]   (defaults: 200 photographs per size, all cores)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
count=${1:-200}
jobs=${2:-$(nproc)}
samples=/usr/share/doc/opencv-doc/examples/data

"$root/scripts/setup.sh" release -j6 >&2
cmake --install "$root/build/release" >/dev/null
vyr="$root/build/release/tools/vyr/vyr"
photographs="$root/build/release/bench/vyr_camera_photographs"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A cache of the run's own, so that the first run compiles and the others find the networks.
export XDG_CACHE_HOME="$work/cache"

# The host decodes JPEG files reduced as far as they still cover twice the default network's
# 384 x 256 input; this is that decoding alone.
reduced_decode_seconds() {
  "$photographs" decode-reduced "$1" "$2" 768 512 | awk '{print $2}'
}

# Prints "SECONDS CPU_SECONDS PEAK_KILOBYTES" of one rating run; the remaining arguments go to
# the program.
rate_run() {
  local expected=$1
  shift
  /usr/bin/time -f '%e %U %S %M' -o "$work/time" "$vyr" rate --format jsonl "$@" \
    >"$work/ratings.jsonl"
  local rated
  rated=$(wc -l <"$work/ratings.jsonl")
  [ "$rated" -eq "$expected" ] || { echo "rated $rated of $expected" >&2; exit 1; }
  awk '{ printf "%s %.2f %s\n", $1, $2 + $3, $4 }' "$work/time"
}

printf 'cores %s, load %s, %s photographs per size\n' "$(nproc)" \
  "$(cut -d' ' -f1-3 /proc/loadavg)" "$count"
printf '%-10s %-5s %17s %8s %20s %10s %12s\n' size jobs reduced-decode/s rate/s \
  rate/reduced-decode cores-used peak-RSS-MB
for size in 6000x4000 2000x1500; do
  library="$work/$size"
  "$photographs" copies "$count" "${size%x*}" "${size#*x}" "$library" \
    "$samples"/{baboon,fruits,building,messi5,home,starry_night,butterfly,orange,apple,HappyFish}.jpg
  # Warm the page cache, so that both measurements read the files from memory, and the
  # engine's cache, so that no run pays for the first compilation.
  cat "$library"/* >/dev/null
  rate_run 1 --jobs 1 "$library/photo-0000.jpg" >/dev/null
  for j in 1 "$jobs"; do
    reduced=$(reduced_decode_seconds "$j" "$library")
    read -r rate cpu peak_kb < <(rate_run "$count" --jobs "$j" "$library")
    awk -v s="$size" -v j="$j" -v n="$count" -v e="$reduced" -v r="$rate" -v c="$cpu" \
      -v m="$peak_kb" 'BEGIN {
      printf "%-10s %-5s %17.2f %8.2f %20.3f %10.1f %12.1f\n", s, j, n / e, n / r, r / e, c / r,
        m / 1024 }'
  done
done

# One photograph, five runs each; the medians.
one="$work/6000x4000/photo-0003.jpg"
one_image() {
  for _ in 1 2 3 4 5; do rate_run 1 "$@" "$one"; done | sort -n | awk 'NR == 3'
}
read -r cached_seconds _ cached_kb < <(one_image)
read -r fresh_seconds _ fresh_kb < <(one_image --no-model-cache)
read -r bare_seconds _ bare_kb < <(one_image --no-faces)
printf 'one photograph: %.2f s, %.1f MB peak (networks from the cache); %.2f s, %.1f MB' \
  "$cached_seconds" "$(awk -v k="$cached_kb" 'BEGIN { print k / 1024 }')" "$fresh_seconds" \
  "$(awk -v k="$fresh_kb" 'BEGIN { print k / 1024 }')"
printf ' (compiled afresh); %.2f s, %.1f MB (--no-faces)\n' "$bare_seconds" \
  "$(awk -v k="$bare_kb" 'BEGIN { print k / 1024 }')"

# The first row of a long run: the small library three times over, in the default table.
start=$(date +%s.%N)
"$vyr" rate --jobs "$jobs" "$work/2000x1500" "$work/2000x1500" "$work/2000x1500" |
  awk -v start="$start" 'function now(  clock, t) { clock = "date +%s.%N"; clock | getline t
      close(clock); return t }
    NR == 2 { first = now() - start }
    END { printf "first row of %d after %.2f s of %.2f s\n", NR - 1, first, now() - start }'
