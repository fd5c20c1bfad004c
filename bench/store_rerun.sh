#!/usr/bin/env bash
# How soon a rerun over an unchanged library with a results store (`vyr rate --db`) prints its
# first row, and how long it takes, for a library of COUNT paths (default 20,000).
#
# The library is hard links to 100 small JPEG copies of the packaged sample photographs (one
# inode, so one size and time, per copy). Only the 100 copies are rated; the store then gets a
# copy of each copy's rows for every link to it, the rows a first run over the links would have
# left, so that the benchmark does not spend minutes rating the same pictures again.
#
# Usage: bench/store_rerun.sh [COUNT [JOBS]]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
count=${1:-20000}
jobs=${2:-$(nproc)}
samples=/usr/share/doc/opencv-doc/examples/data
vyr="$root/build/release/tools/vyr/vyr"
photographs="$root/build/release/bench/vyr_camera_photographs"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CACHE_HOME="$work/cache"

"$photographs" copies 100 640 480 "$work/copies" \
  "$samples"/{baboon,fruits,building,messi5,home,starry_night,butterfly,orange,apple,HappyFish}.jpg
"$vyr" rate --quiet --format jsonl --jobs "$jobs" --db "$work/store.db" "$work/copies" >/dev/null
mkdir "$work/library"
copies=("$work/copies"/*.jpg)
for ((index = 0; index < count; ++index)); do
  copy=${copies[index % ${#copies[@]}]}
  ln "$copy" "$work/library/$(printf 'link-%06d' "$index")-$(basename "$copy")"
done
"$root/.venv/bin/python" - "$work/store.db" "$work/copies" "$work/library" <<'EOF'
import os
import sqlite3
import sys

database, copies, library = sys.argv[1:]
store = sqlite3.connect(database)
columns = [row[1] for row in store.execute("PRAGMA table_info(images)") if row[1] != "id"]
others = [column for column in columns if column != "path"]
children = [table for (table,) in store.execute(
    "SELECT name FROM sqlite_master WHERE type = 'table' AND name != 'images'")
    if "image_id" in [row[1] for row in store.execute(f"PRAGMA table_info({table})")]]
ids = {bytes(path): image for image, path in store.execute("SELECT id, path FROM images")}
for name in sorted(os.listdir(library)):
    original = os.path.join(copies, name.split("-", 2)[2]).encode()
    cursor = store.execute(
        f"INSERT INTO images (path, {', '.join(others)}) "
        f"SELECT ?, {', '.join(others)} FROM images WHERE id = ?",
        (os.path.join(library, name).encode(), ids[original]))
    for table in children:
        fields = [row[1] for row in store.execute(f"PRAGMA table_info({table})")
                  if row[1] != "image_id"]
        store.execute(f"INSERT INTO {table} (image_id, {', '.join(fields)}) "
                      f"SELECT ?, {', '.join(fields)} FROM {table} WHERE image_id = ?",
                      (cursor.lastrowid, ids[original]))
store.commit()
EOF

printf 'cores %s, load %s, %s paths\n' "$(nproc)" "$(cut -d' ' -f1-3 /proc/loadavg)" "$count"
# Groups of bursts need every file's rating, so with grouping (the default) the rows wait for
# the run's end; --no-grouping shows when the first row can come.
rerun() {
  local label=$1
  shift
  local start
  start=$(date +%s.%N)
  "$vyr" rate --format jsonl --jobs "$jobs" --db "$work/store.db" "$@" "$work/library" |
    awk -v start="$start" -v label="$label" 'function now(  clock, t) {
        clock = "date +%s.%N"; clock | getline t; close(clock); return t }
      NR == 1 { first = now() - start }
      END { printf "%s: first row after %.3f s, %d rows in %.3f s\n", label, first, NR,
        now() - start }'
}
for run in 1 2 3; do
  rerun "run $run, grouping"
  rerun "run $run, --no-grouping" --no-grouping
done
# Rows that keep no look (a store migrated from version 3): the first rerun reads and decodes
# every file once for its look, as every rerun did before the store kept looks; the next one
# groups from the store.
"$root/.venv/bin/python" -c 'import sqlite3, sys
store = sqlite3.connect(sys.argv[1])
store.execute("UPDATE images SET look_hash = NULL, look_sharpness = NULL, capture_time = NULL")
store.commit()' "$work/store.db"
rerun "rows without looks, grouping"
rerun "the next rerun, grouping"
