"""How well the host's ratings separate good from flawed real photographs, graded by eye.

data/graded-photographs.tsv lists real photographs from packages as they are (no degradation),
the held-out ones of which are read here,
each graded 1 to 5 for technical quality at 100 % by two graders working apart (0: not a
photograph). The photographs whose two grades lie within one grade of each other are kept, with
the mean of the two; "good" means a mean of at least 4, "flawed" at most 2.5. Every photograph
belongs to one half, "calibration" or "test", alternating in the order of grade, so that a choice made on one half
can be tested on the other. The files are rated with `vyr rate --format jsonl`, as a user rates
them, and for each half this prints how often a good photograph scores above a flawed one (ties
count half), how many flawed ones keep "High technical quality", how many good ones carry it, and
the Spearman correlation of score and mean grade.
"""

import argparse
import json
import pathlib
import subprocess
import sys
import tempfile

import numpy as np
from scipy.stats import spearmanr

from .photographs import path_of

ROOT = pathlib.Path(__file__).resolve().parents[3]
HIGH_TAG = "High technical quality"
GOOD_FROM = 4.0
FLAWED_UP_TO = 2.5


def read_graded(listing: pathlib.Path, fetched: pathlib.Path):
    photographs = []
    header_seen = False
    for line in listing.read_text(encoding="utf-8").splitlines():
        if not line or line.startswith("#"):
            continue
        if not header_seen:
            header_seen = True
            continue
        package, version, member, split, sha256, grade_a, label_a, grade_b, label_b = line.split("\t")
        photographs.append({
            "path": str(path_of(package, version, member, fetched)), "grades": (int(grade_a), int(grade_b)), "labels": (label_a, label_b),
            "split": split, "sha256": sha256})
    return photographs


def agreed(photographs):
    kept = []
    for photograph in photographs:
        a, b = photograph["grades"]
        if a > 0 and b > 0 and abs(a - b) <= 1:
            kept.append(dict(photograph, grade=(a + b) / 2))
    # The halves alternate in the order of grade (then checksum), so that both hold good and
    # flawed photographs alike.
    kept.sort(key=lambda p: (p["grade"], p["sha256"]))
    for index, photograph in enumerate(kept):
        photograph["half"] = ("calibration", "test")[index % 2]
    return kept


def rate(vyr, config, paths, jobs=None):
    # The files are rated in a folder of links named by position, so that two photographs of one
    # name from different packages stay apart and no RAW+JPEG pairing or grouping joins them.
    with tempfile.TemporaryDirectory() as folder:
        links = []
        for index, path in enumerate(paths):
            link = pathlib.Path(folder) / f"{index:04d}{pathlib.Path(path).suffix.lower()}"
            link.symlink_to(path)
            links.append(str(link))
        command = [str(vyr), "rate", "--format", "jsonl", "--no-grouping", "--quiet", *links]
        if config:
            command[2:2] = ["--config", str(config)]
        if jobs:
            command[2:2] = ["--jobs", str(jobs)]
        result = subprocess.run(command, capture_output=True, text=True, check=False)
        if result.returncode != 0:
            raise RuntimeError(f"{vyr} rate ended with status {result.returncode}: {result.stderr}")
        by_link = {json.loads(line)["path"]: json.loads(line) for line in result.stdout.splitlines()}
        return [by_link[link] for link in links]


def separation(rows):
    good = [r for r in rows if r["grade"] >= GOOD_FROM]
    flawed = [r for r in rows if r["grade"] <= FLAWED_UP_TO]
    pairs = [(g["score"] > f["score"]) + 0.5 * (g["score"] == f["score"]) for g in good for f in flawed]
    def high_share(selection):
        return np.mean([r["high"] for r in selection]) if selection else float("nan")
    return {
        "n": len(rows), "good": len(good), "flawed": len(flawed),
        "good above flawed": np.mean(pairs) if pairs else float("nan"),
        "flawed keeping high": high_share(flawed), "good with high": high_share(good),
        "spearman": spearmanr([r["score"] for r in rows], [r["grade"] for r in rows]).statistic,
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--config", action="append", default=[],
                        help="NAME=PATH of a host configuration; without one, the default")
    parser.add_argument("--vyr", type=pathlib.Path, default=ROOT / "build/release/tools/vyr/vyr")
    parser.add_argument("--graded", type=pathlib.Path, default=ROOT / "data/graded-photographs.tsv")
    parser.add_argument("--fetched-photographs", type=pathlib.Path,
                        default=ROOT / "build/calibration-photographs")
    parser.add_argument("--each", action="store_true", help="also print every photograph's rating")
    arguments = parser.parse_args()
    # The photographs the builder trains on are graded to anchor its targets, never to judge it.
    photographs = [p for p in read_graded(arguments.graded, arguments.fetched_photographs)
                   if p["split"] == "held-out"]
    kept = agreed(photographs)
    print(f"{len(kept)} of {len(photographs)} photographs graded within one grade by both graders")
    print("| configuration | half | n | good | flawed | good above flawed | flawed keeping high"
          " | good with high | Spearman |")
    print("|---|---|---|---|---|---|---|---|---|")
    for item in arguments.config or ["default="]:
        name, _, config = item.partition("=")
        ratings = rate(arguments.vyr, config, [p["path"] for p in kept])
        rows = [dict(p, score=r["score"], high=any(t["name"] == HIGH_TAG for t in r["tags"]))
                for p, r in zip(kept, ratings)]
        if arguments.each:
            for r in sorted(rows, key=lambda r: r["score"]):
                print(f"{name}\t{r['score']:.3f}\t{'high' if r['high'] else '-'}\t{r['grade']:.1f}"
                      f"\t{'/'.join(r['labels'])}\t{r['path']}")
        for half in ("calibration", "test", "both"):
            part = [r for r in rows if half == "both" or r["half"] == half]
            s = separation(part)
            print(f"| {name} | {half} | {s['n']} | {s['good']} | {s['flawed']} | "
                  f"{100 * s['good above flawed']:.0f} % | {100 * s['flawed keeping high']:.0f} % | "
                  f"{100 * s['good with high']:.0f} % | {s['spearman']:.2f} |")
    return 0


if __name__ == "__main__":
    sys.exit(main())
