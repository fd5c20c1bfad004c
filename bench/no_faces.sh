#!/usr/bin/env bash
# What `--no-faces` saves: one 24 MP photograph with a face (messi5 enlarged, one job) and 40
# camera-size photographs (20 of 24 MP, 20 of 12 MP, copies of the packaged sample photographs)
# at JOBS jobs, rated with and without the face search in turn, RUNS times each after one
# warm-up. Prints, per library and mode, the median wall seconds and the median peak RSS
# (/usr/bin/time -v).
#
# Usage: bench/no_faces.sh [JOBS [RUNS]]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=${1:-15}
runs=${2:-5}
samples=/usr/share/doc/opencv-doc/examples/data
vyr=${VYR:-$root/build/release/tools/vyr/vyr}
photographs="$root/build/release/bench/vyr_camera_photographs"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A cache of the run's own, filled by the warm-up, so that every counted run finds the networks.
export XDG_CACHE_HOME="$work/cache"

copies() {
  local folder=$1 prefix=$2 count=$3 width=$4 height=$5
  shift 5
  mkdir -p "$folder"
  "$photographs" copies "$count" "$width" "$height" "$work/part" "$@"
  for file in "$work/part"/*; do mv "$file" "$folder/$prefix-$(basename "$file")"; done
}
sources=("$samples"/{baboon,fruits,building,messi5,home,starry_night,butterfly,orange,apple,HappyFish}.jpg)
copies "$work/ONE" 0 1 6000 4000 "$samples/messi5.jpg"
copies "$work/LARGE" 0 20 6000 4000 "${sources[@]}"
copies "$work/LARGE" 1 20 4240 2832 "${sources[@]}"

# Prints "SECONDS PEAK_KILOBYTES" of one run.
one_run() {
  local library=$1 jobs=$2
  shift 2
  /usr/bin/time -v -o "$work/time" "$vyr" rate --format jsonl --jobs "$jobs" "$@" "$library" \
    >/dev/null
  awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, t, ":"); s = 0;
                for (i = 1; i <= n; ++i) s = s * 60 + t[i]; wall = s }
              /Maximum resident set size/ { rss = $2 }
              END { print wall, rss }' "$work/time"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

for library in ONE LARGE; do
  library_jobs=$jobs
  [ "$library" = ONE ] && library_jobs=1
  one_run "$work/$library" "$library_jobs" >/dev/null
  : >"$work/faces"
  : >"$work/no-faces"
  for _ in $(seq "$runs"); do
    one_run "$work/$library" "$library_jobs" >>"$work/faces"
    one_run "$work/$library" "$library_jobs" --no-faces >>"$work/no-faces"
  done
  for mode in faces no-faces; do
    printf '%-6s jobs %2d %-8s %6.2f s %6d MiB\n' "$library" "$library_jobs" "$mode" \
      "$(cut -d' ' -f1 "$work/$mode" | median)" \
      "$(($(cut -d' ' -f2 "$work/$mode" | median) / 1024))"
  done
done
