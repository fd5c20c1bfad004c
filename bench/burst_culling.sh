#!/usr/bin/env bash
# Measures the grouping of bursts by `vyr rate` on a shoot of bursts made of the packaged
# sample photographs (bench/BurstShoot.cpp): seven frames of each, the photograph and two
# slight reframings (the frames a photographer keeps), a darker, a brighter and two shaken ones,
# 0.4 s apart, the bursts by turns 1.5 s and 40 s apart. Reports how many frames share their
# group with the frames of their own burst and no others, and in how many bursts the pick is a
# frame a photographer keeps.
#
# Usage: bench/burst_culling.sh [VYR_RATE_OPTION...]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
samples=/usr/share/doc/opencv-doc/examples/data

"$root/scripts/setup.sh" release vyr vyr_burst_shoot >&2
vyr="$root/build/release/tools/vyr/vyr"
shoot="$root/build/release/bench/vyr_burst_shoot"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$shoot" "$work/shoot" "$samples"/{baboon,fruits,building,HappyFish,home,messi5}.jpg \
  "$samples"/{starry_night,orange,apple,butterfly,board,left01,aero3,leuvenA}.jpg \
  "$samples"/{graf1,pic1,box_in_scene,chicky_512,basketball1}.png >"$work/truth.tsv"
"$vyr" rate --format jsonl "$@" "$work/shoot" >"$work/ratings.jsonl"

python3 - "$work/truth.tsv" "$work/ratings.jsonl" <<'PYTHON'
import collections, json, os, sys

truth = {}
for line in open(sys.argv[1]):
    name, burst, change, keeper = line.rstrip("\n").split("\t")
    truth[name] = (burst, change, keeper == "1")
rows = [json.loads(line) for line in open(sys.argv[2])]
group_of = {os.path.basename(row["path"]): row["group"] for row in rows}
picks = {os.path.basename(row["path"]) for row in rows if row["pick"]}
if set(group_of) != set(truth):
    sys.exit("rated %d of %d frames" % (len(group_of), len(truth)))

# A frame is in the right group when its group holds every frame of its burst and no other.
members = collections.defaultdict(set)
for name, group in group_of.items():
    members[group].add(name)
bursts = collections.defaultdict(set)
for name, (burst, _, _) in truth.items():
    bursts[burst].add(name)
right = sum(1 for name in truth if members[group_of[name]] == bursts[truth[name][0]])
# Purity: the share of each group's frames from its largest burst; completeness: the share of
# each burst's frames in its largest group.
purity = sum(max(collections.Counter(truth[n][0] for n in names).values())
             for names in members.values()) / len(truth)
completeness = sum(max(collections.Counter(group_of[n] for n in names).values())
                   for names in bursts.values()) / len(truth)
kept = 0
for burst, names in sorted(bursts.items()):
    chosen = [name for name in names if name in picks]
    good = len(chosen) == 1 and truth[chosen[0]][2]
    kept += good
    if not good:
        print("burst %s: picks %s" % (burst, [truth[n][1] for n in chosen]))
print("%d frames in %d bursts, %d groups found" % (len(truth), len(bursts), len(members)))
print("frames in exactly their burst's group: %.1f %% (goal at least 95 %%)" % (100 * right / len(truth)))
print("purity %.3f, completeness %.3f" % (purity, completeness))
print("bursts whose one pick is a sharp, well-exposed frame: %d of %d, %.1f %% (goal at least 90 %%)"
      % (kept, len(bursts), 100 * kept / len(bursts)))
PYTHON
