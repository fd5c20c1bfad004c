"""How the host judges the subject's focus on real photographs whose focus is moved by hand.

The photographs are the held-out ones of data/calibration-photographs.tsv and the held-out good
ones (both grades at least 4) of data/graded-photographs.tsv, at their own size. Each is first
rated as it is; its intended subject is the largest face vyr reports (`faces`), else the subject
box vyr reports (`subject`). From it four cases are made, the first three at a few strengths of
a disc (defocus) blur:
  sharp subject  the subject sharp, the rest blurred
  blurred subject the subject blurred, the rest sharp
  all blurred    the whole frame blurred
  untouched      the photograph as it is
The photographs with people of bench/face-photographs.json are added. The subject and the rest
are blended with a soft mask, feathered over a tenth of the subject's size: around a face its
head and shoulders (or, with --region box, its box widened by a fifth on each side), else the
subject box widened by a fifth. The files are written as PNG, rated with
`vyr rate --format jsonl --no-grouping --quiet`, and for every configuration, case and strength
this prints the share tagged "Blurry", the share tagged "Out of focus", the share with either,
and how often the subject vyr reports on the made photograph has its centre inside the intended
subject's box.
"""

import argparse
import itertools
import json
import pathlib
import sys
import tempfile
from collections import defaultdict

import cv2
import numpy as np

from .graded_evaluation import read_graded, rate
from .photographs import read_photographs

ROOT = pathlib.Path(__file__).resolve().parents[3]
BLURRY = "Blurry"
OUT_OF_FOCUS = "Out of focus"
GOOD_FROM = 4
# Disc radii in pixels of the photograph's own size: a slight, a clear and a gross miss of focus.
STRENGTHS = (2, 4, 8)
CASES = ("sharp subject", "blurred subject", "all blurred")


def held_out_photographs(calibration: pathlib.Path, graded: pathlib.Path, fetched: pathlib.Path,
                         portraits: pathlib.Path, fetched_portraits: pathlib.Path):
    paths = [str(p.path) for p in read_photographs(calibration, fetched) if p.split == "held-out"]
    paths += [p["path"] for p in read_graded(graded, fetched)
              if p["split"] == "held-out" and min(p["grades"]) >= GOOD_FROM]
    # The photographs with people that the face search is measured on; never trained on.
    for photograph in json.loads(portraits.read_text(encoding="utf-8"))["withPeople"]:
        file = pathlib.Path(photograph["file"])
        paths.append(str(file if file.is_absolute() else fetched_portraits / file))
    # One photograph listed in both is made and rated once.
    return list(dict.fromkeys(paths))


def relative_box(box):
    return (box["x"], box["y"], box["width"], box["height"]) if box else None


def intended_subject(rating):
    """The subject box relative to the upright photograph (x, y, width, height): the largest
    face, else vyr's subject."""
    faces = [relative_box(face["box"]) for face in rating.get("faces") or []]
    if faces:
        return max(faces, key=lambda box: box[2] * box[3])
    return relative_box(rating.get("subject"))


def disc_blur(image, radius):
    size = 2 * radius + 1
    kernel = np.zeros((size, size), np.float32)
    cv2.circle(kernel, (radius, radius), radius, 1.0, thickness=-1, lineType=cv2.LINE_AA)
    return cv2.filter2D(image, -1, kernel / kernel.sum(), borderType=cv2.BORDER_REFLECT)


def subject_region(box, is_face, region):
    """The part of the photograph at the subject's depth, (left, top, right, bottom) relative:
    the box widened by a fifth on each side; for a face with region "person", the head and
    shoulders (half a face wider on each side, down to two faces below its box)."""
    x, y, w, h = box
    if is_face and region == "person":
        return x - w / 2, y - h / 5, x + 1.5 * w, y + 3 * h
    return x - w / 5, y - h / 5, x + 1.2 * w, y + 1.2 * h


def subject_mask(shape, box, is_face, region):
    """1 on the subject, 0 away from it, with a soft edge."""
    height, width = shape[:2]
    left, top, right, bottom = subject_region(box, is_face, region)
    w, h = box[2] * width, box[3] * height
    mask = np.zeros((height, width), np.float32)
    left, top = int(max(0, left * width)), int(max(0, top * height))
    right, bottom = int(min(width, right * width)), int(min(height, bottom * height))
    mask[top:bottom, left:right] = 1.0
    feather = max(1.0, 0.1 * max(w, h))
    mask = cv2.GaussianBlur(mask, (0, 0), feather)
    return mask[..., None]


def made_photographs(image, box, is_face, region, radius):
    blurred = disc_blur(image, radius)
    mask = subject_mask(image.shape, box, is_face, region)
    sharp = image.astype(np.float32)
    soft = blurred.astype(np.float32)
    def blend(inside, outside):
        return np.clip(mask * inside + (1 - mask) * outside + 0.5, 0, 255).astype(np.uint8)
    return {"sharp subject": blend(sharp, soft), "blurred subject": blend(soft, sharp),
            "all blurred": blurred}


def centre_inside(reported, intended):
    if not reported:
        return False
    reported = relative_box(reported)
    cx, cy = reported[0] + reported[2] / 2, reported[1] + reported[3] / 2
    x, y, w, h = intended
    return x <= cx <= x + w and y <= cy <= y + h


def subject_blur(rating):
    """The detail view's blur on the subject's window, as text; "-" without the detail view."""
    windows = rating.get("detail", {}).get("windows") or []
    return f"{windows[0]['causes']['blur']:.3f}" if windows else "-"


def tag_names(rating):
    return {tag["name"] for tag in rating["tags"]}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--config", action="append", default=[],
                        help="NAME=PATH of a host configuration; without one, the default")
    parser.add_argument("--subject-config", type=pathlib.Path,
                        default=ROOT / "data/vyr-host.json",
                        help="the configuration whose untouched ratings give the subject")
    parser.add_argument("--vyr", type=pathlib.Path, default=ROOT / "build/release/tools/vyr/vyr")
    parser.add_argument("--calibration", type=pathlib.Path,
                        default=ROOT / "data/calibration-photographs.tsv")
    parser.add_argument("--graded", type=pathlib.Path, default=ROOT / "data/graded-photographs.tsv")
    parser.add_argument("--fetched-photographs", type=pathlib.Path,
                        default=ROOT / "build/calibration-photographs")
    parser.add_argument("--portraits", type=pathlib.Path,
                        default=ROOT / "bench/face-photographs.json")
    parser.add_argument("--fetched-portraits", type=pathlib.Path,
                        default=ROOT / "build/face-photographs",
                        help="where scripts/fetch_calibration_photographs.py"
                             " bench/face-photographs-fetched.tsv put them")
    parser.add_argument("--region", choices=("person", "box"), default="person",
                        help="what is blurred or kept sharp around a face: head and shoulders,"
                             " or the face's box")
    parser.add_argument("--jobs", type=int, default=4, help="vyr's workers")
    parser.add_argument("--each", action="store_true", help="also print every made photograph")
    arguments = parser.parse_args()

    paths = held_out_photographs(arguments.calibration, arguments.graded,
                                 arguments.fetched_photographs, arguments.portraits,
                                 arguments.fetched_portraits)
    untouched = rate(arguments.vyr, arguments.subject_config, paths, arguments.jobs)
    with tempfile.TemporaryDirectory() as folder:
        made = []  # (photograph, case, strength, file, intended box, has a face)
        skipped = 0
        for index, (path, rating) in enumerate(zip(paths, untouched)):
            box = intended_subject(rating)
            if box is None:  # smaller than a detail window: no subject to judge
                skipped += 1
                continue
            has_face = bool(rating.get("faces"))
            made.append((path, "untouched", 0, path, box, has_face))
            # Read upright (OpenCV applies the EXIF orientation), as vyr's boxes are; the made
            # files carry no orientation.
            image = cv2.imread(path, cv2.IMREAD_COLOR)
            for radius in STRENGTHS:
                for case, pixels in made_photographs(image, box, has_face, arguments.region,
                                                         radius).items():
                    file = pathlib.Path(folder) / f"{index:04d}-{case.replace(' ', '-')}-{radius}.png"
                    cv2.imwrite(str(file), pixels, [cv2.IMWRITE_PNG_COMPRESSION, 1])
                    made.append((path, case, radius, str(file), box, has_face))
        faces = len({m[0] for m in made if m[5]})
        print(f"{len({m[0] for m in made})} photographs ({faces} with a face), {skipped} left out"
              f" (smaller than a window)")
        print("| configuration | photographs | case | disc radius | n | \"Blurry\" | \"Out of focus\" | either"
              " | subject found |")
        print("|---|---|---|---|---|---|---|---|---|")
        for item in arguments.config or ["default="]:
            name, _, config = item.partition("=")
            ratings = rate(arguments.vyr, config, [m[3] for m in made], arguments.jobs)
            groups = defaultdict(list)
            for (path, case, radius, _, box, has_face), rating in zip(made, ratings):
                tags = tag_names(rating)
                row = (BLURRY in tags, OUT_OF_FOCUS in tags,
                       centre_inside(rating.get("subject"), box), "subject" in rating)
                groups[(has_face, case, radius)].append(row)
                if arguments.each:
                    print(f"{name}\t{case}\t{radius}\t{'face' if has_face else '-'}"
                          f"\t{'B' if row[0] else '-'}{'O' if row[1] else '-'}"
                          f"\t{'on' if row[2] else 'off'}\t{subject_blur(rating)}\t{path}")
            for has_face, case in itertools.product((True, False), ("untouched", *CASES)):
                for radius in ((0,) if case == "untouched" else STRENGTHS):
                    rows = np.array(groups[(has_face, case, radius)], dtype=bool).reshape(-1, 4)
                    blurry, out, found, _ = rows.mean(axis=0) if len(rows) else (np.nan,) * 4
                    either = (rows[:, 0] | rows[:, 1]).mean() if len(rows) else np.nan
                    # A configuration without the detail view reports no subject.
                    found = f"{100 * found:.0f} %" if rows[:, 3].any() else "-"
                    kind = "with a face" if has_face else "without"
                    print(f"| {name} | {kind} | {case} | {radius or '-'} | {len(rows)} | {100 * blurry:.0f} %"
                          f" | {100 * out:.0f} % | {100 * either:.0f} % | {found} |")
    return 0


if __name__ == "__main__":
    sys.exit(main())
