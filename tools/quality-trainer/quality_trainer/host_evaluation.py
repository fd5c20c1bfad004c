"""The held-out photographs rated through the host, as a user rates them: degraded copies
written as files (PNG, the JPEG family as the JPEG file itself), `vyr rate --format jsonl` run
on them with each configuration, and the figures of each.

  python -m quality_trainer.host_evaluation --config NAME=CONFIG [--config ...]

Also writes every pristine photograph as JPEG quality 95 and that file's pixels as PNG, to
compare the two decodings of the same pixels.
"""

import argparse
import json
import multiprocessing
import pathlib
import subprocess
import sys
import zlib

import cv2
import numpy as np

from . import degradations, metrics, photographs, preparation, samples
from .build import ROOT, THREADS

TAG_OF_CAUSE = dict(zip(degradations.CAUSES, ("Blurry", "Noisy", "Compressed", "Under-exposed",
                                               "Over-exposed", "Flat")))
HIGH, LOW = "High technical quality", "Low technical quality"
# The detail view's tag for a blurred subject in a sharp frame: a blur tag too.
OUT_OF_FOCUS = "Out of focus"


def _write(job):
    photograph, view, folder = job
    cv2.setNumThreads(1)
    original, copies = samples.evaluation_copies(photograph, view)
    reference = preparation.prepare(original)
    stem = folder / view.replace(" ", "-") / photograph.path.stem.replace(" ", "_")
    stem = stem.with_name(f"{zlib.crc32(photograph.name.encode()) % 10**8:08d}-{stem.name}")
    stem.parent.mkdir(parents=True, exist_ok=True)
    rows = []
    for family, level, image in copies:
        if family == "jpeg":
            quality = degradations.EVALUATION_LEVELS["jpeg"][level - 1]
            path = stem.with_name(f"{stem.name}-jpeg-{level}.jpg")
            ok, data = cv2.imencode(".jpg", original, [cv2.IMWRITE_JPEG_QUALITY, int(quality)])
            path.write_bytes(data.tobytes())
            image = cv2.imdecode(data, cv2.IMREAD_COLOR)
        else:
            path = stem.with_name(f"{stem.name}-{family.replace(' ', '-')}-{level}.png")
            cv2.imwrite(str(path), image, [cv2.IMWRITE_PNG_COMPRESSION, 1])
        similarity = 1.0 if family == "pristine" else preparation.ms_ssim(preparation.prepare(image), reference)
        rows.append({"photograph": photograph.name, "view": view, "family": family, "level": level,
                     "path": str(path), "similarity": similarity})
    if view == "own size":
        ok, data = cv2.imencode(".jpg", original, [cv2.IMWRITE_JPEG_QUALITY, 95])
        jpeg_path = stem.with_name(f"{stem.name}-q95.jpg")
        jpeg_path.write_bytes(data.tobytes())
        png_path = stem.with_name(f"{stem.name}-q95.png")
        cv2.imwrite(str(png_path), cv2.imdecode(data, cv2.IMREAD_COLOR), [cv2.IMWRITE_PNG_COMPRESSION, 1])
        for family, path in (("same pixels jpeg", jpeg_path), ("same pixels png", png_path)):
            rows.append({"photograph": photograph.name, "view": view, "family": family, "level": 0,
                         "path": str(path), "similarity": 1.0})
    return rows


def write_files(held_out, folder):
    listing = folder / "files.json"
    if listing.exists():
        return json.loads(listing.read_text())
    jobs = [(p, v, folder) for v in ("own size", "cover size") for p in held_out]
    with multiprocessing.get_context("spawn").Pool(THREADS) as pool:
        rows = [row for part in pool.imap(_write, jobs) for row in part]
    listing.write_text(json.dumps(rows))
    return rows


def rate(vyr, config, rows, output, jobs):
    if not output.exists():
        with open(output.with_suffix(".partial"), "w", encoding="utf-8") as stream:
            status = subprocess.run([str(vyr), "rate", "--format", "jsonl", "--jobs", str(jobs),
                                     "--config", str(config), *[r["path"] for r in rows]],
                                    stdout=stream).returncode
        if status != 0:
            raise RuntimeError(f"{vyr} rate ended with status {status} under {config}")
        output.with_suffix(".partial").rename(output)
    ratings = {}
    for line in output.read_text(encoding="utf-8").splitlines():
        record = json.loads(line)
        ratings[record["path"]] = record
    return ratings


def figures(rows, ratings, name):
    lines = []
    for view in ("own size", "cover size"):
        part = [r for r in rows if r["view"] == view and not r["family"].startswith("same pixels")]
        score = np.array([ratings[r["path"]]["score"] for r in part])
        target = np.array([preparation.score_of_similarity(r["similarity"]) for r in part])
        photographs_ = np.array([r["photograph"] for r in part])
        families = np.array([r["family"] for r in part])
        levels = np.array([r["level"] for r in part])
        # "Out of focus" counts as the blur tag it stands for.
        tags = [{TAG_OF_CAUSE["blur"] if t["name"] == OUT_OF_FOCUS else t["name"]
                 for t in ratings[r["path"]]["tags"]} for r in part]
        lines.append(f"\n{name}, held-out photographs degraded at {view}, rated through the host:")
        lines.append("| images | n | Spearman | pair order | own tag, level 1 / 2 / 3 | and not high, level 3 |")
        lines.append("|---|---|---|---|---|---|")
        lines.append(f"| all | {len(part)} | {metrics.spearman(score, target):.3f} | "
                     f"{100 * metrics.pair_order(score, target, photographs_, families, levels):.1f} % | | |")
        for family in degradations.EVALUATION_LEVELS:
            rows_ = (families == family) | (families == "pristine")
            own_tags = {TAG_OF_CAUSE[c] for c in degradations.FAMILY_CAUSES[family]}
            shares = []
            for level in (1, 2, 3):
                chosen = [t for t, f, l in zip(tags, families, levels) if f == family and l == level]
                shares.append(100 * np.mean([bool(t & own_tags) for t in chosen]))
            strong = [t for t, f, l in zip(tags, families, levels) if f == family and l == 3]
            not_high = 100 * np.mean([bool(t & own_tags) and HIGH not in t for t in strong])
            lines.append(f"| {family} | {rows_.sum()} | {metrics.spearman(score[rows_], target[rows_]):.3f} | "
                         f"{100 * metrics.pair_order(score[rows_], target[rows_], photographs_[rows_], families[rows_], levels[rows_]):.1f} % | "
                         f"{shares[0]:.0f} / {shares[1]:.0f} / {shares[2]:.0f} % | {not_high:.0f} % |")
        above = metrics.pristine_above_mildest(score, photographs_, families, levels)
        pristine_tags = [t for t, f in zip(tags, families) if f == "pristine"]
        clean = np.mean([HIGH in t and not (t & set(TAG_OF_CAUSE.values())) for t in pristine_tags])
        defect = np.mean([bool(t & set(TAG_OF_CAUSE.values())) for t in pristine_tags])
        strongest = [t for t, f, l in zip(tags, families, levels) if l == 3]
        middle = [t for t, f, l in zip(tags, families, levels) if l == 2]
        def right(selection, level):
            fams = [f for f, l in zip(families, levels) if l == level]
            return 100 * np.mean([bool(t & {TAG_OF_CAUSE[c] for c in degradations.FAMILY_CAUSES[f]}) and HIGH not in t
                                  for t, f in zip(selection, fams)])
        top = np.mean([round(s, 3) == round(score.max(), 3) for s, f in zip(score, families) if f == "pristine"])
        both = [bool(t & set(TAG_OF_CAUSE.values())) and HIGH in t for t in tags]
        lines.append(f"\nPristine above mildest {100 * above:.1f} %; pristine clean (high, no defect tag) "
                     f"{100 * clean:.1f} %, with a defect tag {100 * defect:.1f} %; strongest level with its own tag "
                     f"and not high {right(strongest, 3):.1f} %, middle {right(middle, 2):.1f} %; pristine on the top "
                     f"printed value {100 * top:.1f} %; copies with a defect tag beside \"{HIGH}\": {100 * np.mean(both):.1f} %")
    pairs = {}
    for r in rows:
        if r["family"].startswith("same pixels"):
            pairs.setdefault(r["photograph"], {})[r["family"]] = ratings[r["path"]]["score"]
    gaps = np.array([abs(v["same pixels jpeg"] - v["same pixels png"]) for v in pairs.values()])
    lines.append(f"\nPNG against JPEG quality 95 of the same pixels: within 0.02 for {100 * (gaps <= 0.02).mean():.1f} % "
                 f"of {len(gaps)} photographs, median gap {np.median(gaps):.4f}, largest {gaps.max():.4f}")
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--config", action="append", required=True, help="NAME=PATH")
    parser.add_argument("--vyr", type=pathlib.Path, default=ROOT / "build/release/tools/vyr/vyr")
    parser.add_argument("--photographs", type=pathlib.Path, default=ROOT / "data/calibration-photographs.tsv")
    parser.add_argument("--fetched-photographs", type=pathlib.Path, default=ROOT / "build/calibration-photographs")
    parser.add_argument("--work", type=pathlib.Path, default=ROOT / "build/quality-trainer/host-evaluation")
    parser.add_argument("--jobs", type=int, default=4, help="the host's jobs while it rates")
    arguments = parser.parse_args()
    arguments.work.mkdir(parents=True, exist_ok=True)
    held_out = [p for p in photographs.read_photographs(arguments.photographs, arguments.fetched_photographs)
                if p.split == "held-out"]
    rows = write_files(held_out, arguments.work)
    print(f"{len(rows)} files of {len(held_out)} held-out photographs", flush=True)
    for item in arguments.config:
        name, _, config = item.partition("=")
        ratings = rate(arguments.vyr, pathlib.Path(config), rows, arguments.work / f"{name}.jsonl", arguments.jobs)
        print(figures(rows, ratings, name), flush=True)


if __name__ == "__main__":
    sys.exit(main())
