#!/usr/bin/env bash
# Measures the command-line host against "the limit", in one run: decoding the files exactly as
# the host decodes them (libjpeg, each file whole in memory, reduced as far as the networks
# allow, on as many threads as jobs) plus the engine's own forward time for the networks a
# rating runs (the quality network and the face detection network per photograph, the face
# mesh and the eye network twice per face found), at as many streams and requests as jobs.
# Beside them the plain scripts a photographer might run instead: the variance of the
# Laplacian and OpenCV's BRISQUE, each decoding every file whole.
#
# Libraries, made from the packaged sample photographs (JPEG quality 92):
#   LARGE: 40 photographs, half 6000 x 4000 (24 MP), half 4240 x 2832 (12 MP);
#   SMALL: 100 photographs, 2000 x 1500 (3 MP), 1732 x 1155 (2 MP) and 2450 x 1633 (4 MP).
# For each at 1, 4, 8 and 15 jobs (or those given): seconds of each, vyr / limit,
# vyr / decoding, vyr / BRISQUE, vyr / Laplacian, vyr's peak memory, and each one's speed-up
# over its own 1-job time.
#
# Usage: bench/speed_limit.sh [--no-scripts] [JOBS...]   (default: 1 4 8 15)
#   --no-scripts  leaves the Laplacian and BRISQUE scripts out (their columns then read 0)
#   VYR=PROGRAM   measures another build of the program
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
scripts=yes
if [ "${1:-}" = --no-scripts ]; then
  scripts=no
  shift
fi
job_counts=("$@")
[ ${#job_counts[@]} -gt 0 ] || job_counts=(1 4 8 15)
samples=/usr/share/doc/opencv-doc/examples/data
sources=("$samples"/{baboon,fruits,building,messi5,home,starry_night,butterfly,orange,apple,HappyFish}.jpg)

vyr=${VYR:-$root/build/release/tools/vyr/vyr}
photographs="$root/build/release/bench/vyr_camera_photographs"
python="$root/.venv/bin/python"
networks=("$root/models/image-quality.xml" "$root/models/mediapipe/face-detection-full-range.xml"
  "$root/models/mediapipe/face-landmarks.xml" "$root/models/mediapipe/iris-landmarks.xml")
[ -x "$vyr" ] && [ -x "$photographs" ] || {
  echo "build the release tree first (scripts/setup.sh release)" >&2
  exit 1
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A cache of the run's own, so that the first run compiles and the others find the networks.
export XDG_CACHE_HOME="$work/cache"

# make_library FOLDER COUNT WIDTH HEIGHT [COUNT WIDTH HEIGHT ...]
make_library() {
  local library=$1
  shift
  mkdir -p "$library"
  local part=0
  while [ $# -gt 0 ]; do
    "$photographs" copies "$1" "$2" "$3" "$work/part" "${sources[@]}"
    for file in "$work/part"/*; do mv "$file" "$library/$part-$(basename "$file")"; done
    part=$((part + 1))
    shift 3
  done
}

make_library "$work/LARGE" 20 6000 4000 20 4240 2832
make_library "$work/SMALL" 50 2000 1500 25 1732 1155 25 2450 1633

# Prints "SECONDS CPU_SECONDS PEAK_KILOBYTES FACES" of one rating run over a library.
rate_run() {
  local jobs=$1 library=$2
  /usr/bin/time -f '%e %U %S %M' -o "$work/time" "$vyr" rate --format jsonl --jobs "$jobs" \
    "$library" >"$work/ratings.jsonl"
  local faces
  faces=$(grep -o '"box"' "$work/ratings.jsonl" | wc -l)
  awk -v faces="$faces" '{ printf "%s %.2f %s %s\n", $1, $2 + $3, $4, faces }' "$work/time"
}

# Seconds of the helper's timed modes ("COUNT SECONDS").
helper_seconds() { "$photographs" "$@" | awk '{ print $2 }'; }

printf 'cores %s, load %s\n' "$(nproc)" "$(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-6s %4s %7s %7s %7s %7s %7s %10s %11s %9s %11s %7s %9s %9s\n' library jobs vyr-s \
  limit-s decode-s brisque-s lapl-s vyr/limit vyr/decode vyr/brisq vyr/laplace peak-MB \
  vyr-speedup dec-speedup
for name in LARGE SMALL; do
  library="$work/$name"
  count=$(ls "$library" | wc -l)
  # Warm the page cache and the engine's cache, so that no run pays for either.
  cat "$library"/* >/dev/null
  "$vyr" rate --format jsonl --jobs 1 "$(ls -d "$library"/* | head -1)" >/dev/null
  for jobs in "${job_counts[@]}"; do
    decode=$(helper_seconds decode-reduced "$jobs" "$library" 768 512)
    read -r rate _ peak_kb faces < <(rate_run "$jobs" "$library")
    brisque=0
    laplacian=0
    if [ "$scripts" = yes ]; then
      brisque=$(helper_seconds brisque "$jobs" "$library")
      laplacian=$(helper_seconds laplacian "$jobs" "$library")
    fi
    read -r quality detection mesh eye < <("$python" "$root/bench/engine_forward.py" "$jobs" \
      "${networks[@]}" | awk '{ printf "%s ", $2 } END { print "" }')
    awk -v n="$name" -v j="$jobs" -v c="$count" -v f="$faces" -v r="$rate" -v d="$decode" \
      -v b="$brisque" -v l="$laplacian" -v q="$quality" -v fd="$detection" -v m="$mesh" \
      -v e="$eye" -v kb="$peak_kb" -v r1="${first_rate:-$rate}" -v d1="${first_decode:-$decode}" \
      'BEGIN {
        limit = d + c * (q + fd) + f * (m + 2 * e)
        printf "%-6s %4s %7.2f %7.2f %7.2f %9.2f %7.2f %10.2f %11.2f %9.2f %11.2f %7.0f %11.2f %11.2f\n",
          n, j, r, limit, d, b, l, r / limit, r / d, (b > 0 ? r / b : 0), (l > 0 ? r / l : 0),
          kb / 1024, r1 / r, d1 / d }'
    if [ "$jobs" = "${job_counts[0]}" ]; then
      first_rate=$rate
      first_decode=$decode
    fi
  done
  unset first_rate first_decode
  echo "$name: $count photographs, $faces faces found"
done
