"""The real photographs graded by eye, rated in the builder as the host combines the main and the
detail network (the tagger's view through the main network, up to three full-resolution windows
through the detail network, the combination and the thresholds of image-quality-detail.json),
beside the main network alone: how well each separates good from flawed photographs.

  python -m quality_trainer.graded_detail [--models models]
"""

import argparse
import json
import pathlib
import sys

import cv2
import numpy as np
import openvino as ov

from . import detail, detail_build, detail_combination, graded_evaluation, preparation, samples

ROOT = pathlib.Path(__file__).resolve().parents[3]


def outputs(compiled, image):
    result = compiled(image.transpose(2, 0, 1)[None].astype(np.float32))
    return np.concatenate([result["quality"][0], result["causes"][0]])


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--models", type=pathlib.Path, default=ROOT / "models")
    parser.add_argument("--graded", type=pathlib.Path, default=ROOT / "data/graded-photographs.tsv")
    parser.add_argument("--fetched-photographs", type=pathlib.Path, default=ROOT / "build/calibration-photographs")
    arguments = parser.parse_args()
    core = ov.Core()
    config = {"INFERENCE_PRECISION_HINT": "f32", "INFERENCE_NUM_THREADS": detail_build.THREADS}
    main_network = core.compile_model(core.read_model(arguments.models / "image-quality.xml"), "CPU", config)
    detail_network = core.compile_model(core.read_model(arguments.models / "image-quality-detail.xml"), "CPU", config)
    landed = json.loads((arguments.models / "image-quality.json").read_text(encoding="utf-8"))
    described = json.loads((arguments.models / "image-quality-detail.json").read_text(encoding="utf-8"))
    main_thresholds = {"causes": [c["threshold"] for c in landed["causes"]], "high": landed["highQuality"]["threshold"]}
    thresholds = {"high": described["highQuality"]["threshold"]}
    detail_thresholds = [c["threshold"] for c in described["causes"]]
    share = described["combination"]["detailShare"]

    kept = graded_evaluation.agreed([p for p in graded_evaluation.read_graded(arguments.graded, arguments.fetched_photographs)
                                     if p["split"] == "held-out"])
    main_rows, detail_rows = [], []
    for photograph in kept:
        image = cv2.imread(photograph["path"], cv2.IMREAD_COLOR)
        main_rows.append(outputs(main_network, samples._landscape(preparation.prepare(image))))
        corners = detail.detail_windows(image)
        windows = [outputs(detail_network, detail.crop(image, c)) for c in corners or []]
        detail_rows.append(detail_build.over_windows(np.array(windows), np.zeros(len(windows), int), 1)[0]
                           if windows else np.full(7, np.nan, np.float32))
    main_rows, detail_rows = np.array(main_rows), np.array(detail_rows)
    print("| configuration | half | n | good | flawed | good above flawed | flawed keeping high | good with high | Spearman |")
    print("|---|---|---|---|---|---|---|---|---|")
    for name, combined, high in (
            ("main network alone", detail_combination.combine(main_rows, detail_rows, 0.0, main_thresholds, None, False),
             main_thresholds["high"]),
            ("with the detail network", detail_combination.combine(main_rows, detail_rows, share, main_thresholds,
                                                             detail_thresholds, False), thresholds["high"])):
        scores = detail_combination.hold_flagged(combined, high)
        rows = [dict(p, score=float(s), high=bool(s >= high and not f.any()))
                for p, s, f in zip(kept, scores, combined[1])]
        for half in ("calibration", "test", "both"):
            s = graded_evaluation.separation([r for r in rows if half == "both" or r["half"] == half])
            print(f"| {name} | {half} | {s['n']} | {s['good']} | {s['flawed']} | {100 * s['good above flawed']:.0f} % | "
                  f"{100 * s['flawed keeping high']:.0f} % | {100 * s['good with high']:.0f} % | {s['spearman']:.2f} |")
    return 0


if __name__ == "__main__":
    sys.exit(main())
