#!/usr/bin/env bash
# Measures what the results store and the sidecars cost and save, side by side in one run, on a
# library of camera-size photographs: the first run with --db and --xmp against the same run
# without them, and a second run over the unchanged library against the first.
#
# The library holds COUNT paths over DISTINCT camera-size copies (hard links, so that ten
# thousand photographs need not fill the disk): every path is decoded and rated as a photograph
# of its own, and the page cache serves them all.
#
# Usage: bench/rate_incremental.sh [COUNT [JOBS [DISTINCT]]]   (defaults: 10000, all cores, 100)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
count=${1:-10000}
jobs=${2:-$(nproc)}
distinct=${3:-100}
width=6000 height=4000
samples=/usr/share/doc/opencv-doc/examples/data

"$root/scripts/setup.sh" release -j6 >&2
cmake --install "$root/build/release" >/dev/null
vyr="$root/build/release/tools/vyr/vyr"
photographs="$root/build/release/bench/vyr_camera_photographs"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "making $distinct copies of ${width}x${height} and $count paths to them..." >&2
"$photographs" copies "$distinct" "$width" "$height" "$work/originals" \
  "$samples"/{baboon,fruits,building,messi5,home,starry_night,butterfly,orange,apple,HappyFish}.jpg
mkdir "$work/library"
for ((i = 0; i < count; i++)); do
  printf -v copy 'photo-%04d.jpg' $((i % distinct))
  printf -v name 'photo-%05d.jpg' "$i"
  ln "$work/originals/$copy" "$work/library/$name"
done
cat "$work/originals"/* >/dev/null

# Prints "SECONDS CPU_SECONDS" of one run over the library; fails unless every path was rated.
# On a machine shared with other work the processor time is the steadier of the two figures.
rate_seconds() {
  local rated
  /usr/bin/time -f '%e %U %S' -o "$work/time" "$vyr" rate --jobs "$jobs" --format csv "$@" \
    "$work/library" >"$work/ratings.csv"
  rated=$(($(wc -l <"$work/ratings.csv") - 1))
  [ "$rated" -eq "$count" ] || { echo "rated $rated of $count" >&2; exit 1; }
  awk '{ printf "%s %.2f\n", $1, $2 + $3 }' "$work/time"
}

forget() { rm -f "$work/ratings.db" "$work/ratings.db-wal" "$work/ratings.db-shm" "$work/library"/*.xmp; }

# Plain and remembering first runs alternate, so that a drift of the machine's load weighs on
# both alike; each remembering first run is followed by a second run over the unchanged library.
rounds=2
printf 'cores %s, jobs %s, load at the start %s; %s paths over %s copies of %sx%s\n' "$(nproc)" \
  "$jobs" "$(cut -d' ' -f1-3 /proc/loadavg)" "$count" "$distinct" "$width" "$height"
printf '%-6s %16s %18s %20s %22s %20s\n' round plain-first-s plain-first-cpu-s \
  db-and-xmp-first-s db-and-xmp-first-cpu-s db-and-xmp-second-s
for ((round = 1; round <= rounds; round++)); do
  read -r plain plain_cpu < <(rate_seconds)
  forget
  read -r stored stored_cpu < <(rate_seconds --db "$work/ratings.db" --xmp)
  read -r second _ < <(rate_seconds --db "$work/ratings.db" --xmp)
  sidecars=$(find "$work/library" -name '*.xmp' | wc -l)
  [ "$sidecars" -eq "$count" ] || { echo "wrote $sidecars sidecars of $count" >&2; exit 1; }
  forget
  printf '%-6s %16s %18s %20s %22s %20s\n' "$round" "$plain" "$plain_cpu" "$stored" "$stored_cpu" \
    "$second"
  echo "$plain $plain_cpu $stored $stored_cpu $second" >>"$work/rounds"
done
printf 'load at the end %s\n' "$(cut -d' ' -f1-3 /proc/loadavg)"
awk '{ plain += $1; plain_cpu += $2; stored += $3; stored_cpu += $4; again += $5 }
  END {
    printf "first run with --db and --xmp / without: %.3f in time, %.3f in processor time (goal at most 1.05)\n",
      stored / plain, stored_cpu / plain_cpu
    printf "second run over the unchanged library / first run: %.4f (goal at most 0.02)\n",
      again / stored
  }' "$work/rounds"
