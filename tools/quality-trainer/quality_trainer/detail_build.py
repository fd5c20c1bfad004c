"""vyr-quality-trainer, detail network: builds, calibrates, evaluates and writes the network
that rates full-resolution windows, beside the main network the builder landed.

  python -m quality_trainer.detail_build [--output models] [--work build/quality-trainer]

Steps: the detail windows of the main network's training copies (the same copies, so that the
main network's cross-validated predictions pair with them) and of the held-out copies (cached),
each candidate backbone's pooled features of every window (cached), a choice of the backbone by
a 5-fold cross-validation by photograph, the detail thresholds and the share of the detail score
chosen on the combined cross-validated predictions, the figures of the combination on the
held-out photographs (which take part in no choice), and the network file.
"""

import argparse
import json
import multiprocessing
import pathlib
import pickle
import sys
import time

import numpy as np
import openvino as ov
import torch

from . import build, detail, detail_backbone, export, head, metrics, photographs, preparation
from .detail_combination import (JUDGED, as_predictions, calibrate, combine, hold_flagged, unclean,
                                 unit_thresholds, verdict_summary)

# Backbone candidates: (model, tapped stages, 1-based, pooled with the gradients).
CANDIDATES = (("mobilenetv3", (1, 2, 3), False), ("mobilenetv3", (1, 2, 3, 4), False),
              ("mobilenetv3", (2, 3, 4), False), ("resnet18", (1, 2), False),
              ("mobilenetv3", (1, 2, 3, 4), True), ("mobilenetv3", (1, 2, 3), True))
SETTINGS = {"hidden": 64, "decay": 3e-3, "steps": 1000}
WINDOW = detail.WINDOW
SHARES = (0.0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6)

ROOT = pathlib.Path(__file__).resolve().parents[3]
PROCESSES = 4


def log(*parts):
    print(*parts, flush=True)


cached = build.cached


def generate(function, jobs):
    with multiprocessing.get_context("spawn").Pool(PROCESSES) as pool:
        result = []
        for part in pool.imap(function, jobs):
            result.extend(part)
    return result


def windows(arguments):
    every = photographs.read_photographs(arguments.photographs, arguments.fetched_photographs)
    training = [p for p in every if p.split == "training"]
    held_out = [p for p in every if p.split == "held-out"]
    train = cached(arguments.work / "detail-training.pickle", lambda: generate(detail.training_detail, training))
    held = cached(arguments.work / "detail-evaluation.pickle",
                  lambda: generate(detail.evaluation_detail, [(p, v) for v in ("own size", "cover size") for p in held_out]))
    return train, held


THREADS = 4


def cached_samples(path):
    with open(path, "rb") as stream:
        return pickle.load(stream)


def check_pairing(copies, items):
    """The detail copies are the main network's copies, one for one."""
    if len(copies) != len(items) or any(c.photograph != s.photograph or c.family != s.family or c.level != s.level
                                        for c, s in zip(copies, items)):
        raise RuntimeError("the detail copies do not pair with the main network's copies; rebuild both caches")


def main_network_predictions(path, items):
    """The landed main network's outputs (quality, held by its causes, and the causes) on the
    tagger's views, on the engine in f32."""
    core = ov.Core()
    compiled = core.compile_model(core.read_model(path), "CPU",
                                  {"INFERENCE_PRECISION_HINT": "f32", "INFERENCE_NUM_THREADS": THREADS})
    out = np.zeros((len(items), 7), np.float32)
    for index, item in enumerate(items):
        result = compiled(item.image.transpose(2, 0, 1)[None].astype(np.float32))
        out[index] = np.concatenate([result["quality"][0], result["causes"][0]])
    return out


class WindowTable:
    """Every window of every copy: the copy it belongs to, its target and its causes."""

    def __init__(self, copies):
        self.copies = np.concatenate([np.full(len(c.crops), i) for i, c in enumerate(copies)]).astype(int)
        self.photographs = np.array([copies[i].photograph for i in self.copies])
        self.targets = np.concatenate([[preparation.score_of_similarity(float(s)) for s in c.similarities]
                                       for c in copies])
        self.causes = np.concatenate([c.causes.reshape(-1, 6) for c in copies]).astype(np.float32)


def window_features(network, copies):
    out = []
    with torch.no_grad():
        for copy in copies:
            if len(copy.crops):
                x = torch.from_numpy(copy.crops.transpose(0, 3, 1, 2).astype(np.float32))
                out.append(detail_backbone.pooled(network(x), gradients=True).numpy())
    return np.concatenate(out)


def select(features, model, taps, gradients):
    """The pooled values of the tapped stages: mean and deviation of each stage's channels, and
    their gradients when asked."""
    widths = STAGE_WIDTHS[model]
    starts = np.concatenate([[0], np.cumsum([3 * w for w in widths])])
    kept = [features[:, starts[t - 1]:starts[t - 1] + (3 if gradients else 2) * widths[t - 1]] for t in taps]
    return np.concatenate(kept, axis=1)


STAGE_WIDTHS = {"mobilenetv3": (16, 24, 40, 80), "resnet18": (64, 128)}


def over_windows(predictions, copies, count):
    """Per copy: the largest quality and the smallest of each cause over its windows (a defect
    counts when every window shows it); NaN for a copy without windows."""
    out = np.full((count, 7), np.nan, np.float32)
    for index in np.unique(copies):
        rows = predictions[copies == index]
        out[index, 0] = rows[:, 0].max()
        out[index, 1:] = rows[:, 1:].min(axis=0)
    return out


_worker_state = {}


def _start_worker(work, windows, folds):
    torch.set_num_threads(1)
    for model in dict.fromkeys(c[0] for c in CANDIDATES):
        with open(work / f"detail-pooled-{model}.pickle", "rb") as stream:
            _worker_state[model] = pickle.load(stream)
    _worker_state.update(windows=windows, folds=folds)


def _fit_fold(job):
    model, taps, gradients, k = job
    windows, folds = _worker_state["windows"], _worker_state["folds"]
    x = select(_worker_state[model], model, taps, gradients)
    train = folds != k
    fitted = head.fit(x[train], windows.targets[train], windows.causes[train], windows.photographs[train], **SETTINGS)
    return job, np.flatnonzero(~train), head.predict(fitted, x[~train])


def cross_validated(work, windows, folds):
    """Out-of-fold predictions of every candidate per window, the folds fitted in parallel on
    worker processes of one thread each."""
    jobs = [candidate + (k,) for candidate in CANDIDATES for k in range(build.FOLDS)]
    predictions = {}
    with multiprocessing.get_context("spawn").Pool(PROCESSES, _start_worker, (work, windows, folds)) as pool:
        for (*candidate, _), rows, values in pool.imap_unordered(_fit_fold, jobs):
            predictions.setdefault(tuple(candidate), np.zeros((len(windows.targets), 7), np.float32))[rows] = values
    return predictions


NEVER = 0.99  # the threshold of a cause the network does not judge: its output is always 0


def describe(folder, source, thresholds, share):
    """image-quality-detail.json beside the network files (source, the cause thresholds, the
    combination with the main network and the files' SHA-256) and the cause list the host reads
    beside the network."""
    causes = [{"name": cause, "tag": tag, "threshold": export.exact(t) if cause in JUDGED else NEVER,
               "judged": cause in JUDGED}
              for cause, tag, t in zip(build.degradations.CAUSES, export.CAUSE_TAGS, thresholds["detail"])]
    description = {
        "source": source,
        "input": {"name": "image", "shape": [1, 3, WINDOW, WINDOW], "pixels": "BGR 0-255, full resolution"},
        "head": SETTINGS,
        "causes": causes,
        "combination": {"detailShare": share, "windows": detail.WINDOWS, "quality": "largest over the windows",
                        "causes": "smallest over the windows"},
        "lowQuality": {"threshold": export.exact(thresholds["low"])},
        "highQuality": {"threshold": export.exact(thresholds["high"])},
        "files": {name: export.sha256(folder / name) for name in ("image-quality-detail.xml", "image-quality-detail.bin")},
    }
    (folder / "image-quality-detail.json").write_text(json.dumps(description, indent=2) + "\n", encoding="utf-8")
    cause_list = {"layer": "causes",
                  "causes": [{"name": c["name"], "tagIndex": export.CAUSE_TAG_INDICES[i], "threshold": c["threshold"]}
                             for i, c in enumerate(causes)]}
    (folder / "image-quality-detail.causes.json").write_text(json.dumps(cause_list, indent=2) + "\n", encoding="utf-8")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--photographs", type=pathlib.Path, default=ROOT / "data/calibration-photographs.tsv")
    parser.add_argument("--fetched-photographs", type=pathlib.Path, default=ROOT / "build/calibration-photographs")
    parser.add_argument("--work", type=pathlib.Path, default=ROOT / "build/quality-trainer")
    parser.add_argument("--output", type=pathlib.Path, default=ROOT / "models")
    parser.add_argument("--share", type=float, choices=SHARES, help="the detail share instead of the chosen one")
    parser.add_argument("--candidate", type=int, help="index into CANDIDATES instead of the chosen backbone")
    arguments = parser.parse_args()
    started = time.time()
    torch.set_num_threads(THREADS)
    train, held = windows(arguments)
    log(f"{len(train)} training copies ({sum(len(c.crops) for c in train)} windows), "
        f"{len(held)} held-out copies ({sum(len(c.crops) for c in held)} windows) ({time.time() - started:.0f} s)")
    train_items = cached_samples(arguments.work / "training-samples.pickle")
    eval_items = cached_samples(arguments.work / "evaluation-samples.pickle")
    check_pairing(train, train_items)
    check_pairing(held, eval_items)
    main_table, main_eval_table = build.Table(train_items), build.Table(eval_items)
    landed = json.loads((arguments.output / "image-quality.json").read_text(encoding="utf-8"))
    main_thresholds = {"causes": [c["threshold"] for c in landed["causes"]],
                       "high": landed["highQuality"]["threshold"], "low": landed["lowQuality"]["threshold"]}
    main_cv = np.load(arguments.work / "cross-validated.npy")
    main_held = cached(arguments.work / "detail-main-held-out.pickle",
                       lambda: main_network_predictions(arguments.output / "image-quality.xml", eval_items))
    log(f"main network: {len(main_cv)} cross-validated training predictions, {len(main_held)} held-out ({time.time() - started:.0f} s)")

    windows_train, windows_held = WindowTable(train), WindowTable(held)
    folds = build.fold_of(main_table)
    window_folds = folds[windows_train.copies]
    pooled = {}  # per model: the training windows' and the held-out windows' pooled features
    for model in dict.fromkeys(c[0] for c in CANDIDATES):
        network, _ = detail_backbone.build(model)
        pooled[model] = (cached(arguments.work / f"detail-pooled-{model}.pickle", lambda: window_features(network, train)),
                         cached(arguments.work / f"detail-pooled-held-{model}.pickle", lambda: window_features(network, held)))
    window_cv = cached(arguments.work / "detail-cross-validated-candidates.pickle",
                       lambda: cross_validated(arguments.work, windows_train, window_folds))
    log("\nCross-validation (5 folds by photograph) of the detail head, per window and per copy "
        "(largest quality, smallest causes over the windows), against the window's target:")
    log("| backbone | tapped stages | gradients | features | window Spearman | copy Spearman | copy order |\n|---|---|---|---|---|---|---|")
    copy_targets = np.array([preparation.score_of_similarity(float(c.similarities.min())) if len(c.crops) else np.nan
                             for c in train])
    results = []
    for model, taps, gradients in CANDIDATES:
        predictions = window_cv[(model, taps, gradients)]
        per_copy = over_windows(predictions, windows_train.copies, len(train))
        window_rho = metrics.spearman(predictions[:, 0], windows_train.targets)
        has = ~np.isnan(per_copy[:, 0])
        rho = metrics.spearman(per_copy[has, 0], copy_targets[has])
        order = metrics.pair_order(per_copy[has, 0], copy_targets[has], main_table.photographs[has], main_table.families[has])
        results.append((window_rho + rho + order, model, taps, gradients, per_copy))
        log(f"| {model} | {taps} | {'yes' if gradients else 'no'} | {select(pooled[model][0], model, taps, gradients).shape[1]} | "
            f"{window_rho:.3f} | {rho:.3f} | {100 * order:.1f} % |")
    _, model, taps, gradients, detail_cv = max(results, key=lambda r: r[0]) if arguments.candidate is None \
        else results[arguments.candidate]
    log(f"chosen: {model}, stages {taps}, gradients {gradients} ({time.time() - started:.0f} s)")

    # The combination with the main network, chosen on the cross-validated training copies.
    log("\nThe combination on the cross-validated training copies, against the tagger's target "
        "(main alone: share 0 without detail tags):")
    log("| share | Spearman | pair order | detail quantile | high | pristine unclean |\n|---|---|---|---|---|---|")
    main_alone = combine(main_cv, detail_cv, 0.0, main_thresholds, None, hold_main=True)
    log(f"| main alone | {metrics.spearman(main_alone[0], main_table.targets):.3f} | "
        f"{100 * metrics.pair_order(main_alone[0], main_table.targets, main_table.photographs, main_table.families):.1f} % | - | "
        f"{main_thresholds['high']:.3f} | {100 * unclean(main_alone, main_table, main_thresholds['high']):.1f} % |")
    choices = []
    for share in SHARES:
        thresholds = calibrate(main_cv, detail_cv, share, main_thresholds, main_table)
        combined = combine(main_cv, detail_cv, share, main_thresholds, thresholds["detail"], hold_main=True)
        held_back = hold_flagged(combined, thresholds["high"])
        rho = metrics.spearman(held_back, main_table.targets)
        order = metrics.pair_order(held_back, main_table.targets, main_table.photographs, main_table.families)
        choices.append((rho + order, share, thresholds))
        log(f"| {share} | {rho:.3f} | {100 * order:.1f} % | {thresholds['quantile']:.3f} | {thresholds['high']:.3f} | "
            f"{100 * unclean(combined, main_table, thresholds['high']):.1f} % |")
    _, share, thresholds = max(choices, key=lambda c: c[0])
    if arguments.share is not None:  # a share given instead of the chosen one
        share, thresholds = next((s, t) for _, s, t in choices if s == arguments.share)
    log(f"chosen share {share}; thresholds {json.dumps(thresholds)}")
    combined = combine(main_cv, detail_cv, share, main_thresholds, thresholds["detail"], hold_main=True)
    log(build.verdict_report(as_predictions(combined, thresholds), main_table, unit_thresholds(thresholds),
                             "\nTags of the combination on the cross-validated training copies (random strengths):"))

    # The final detail head, and the figures on the held-out photographs.
    features = select(pooled[model][0], model, taps, gradients)
    torch.set_num_threads(1)
    final = head.fit(features, windows_train.targets, windows_train.causes, windows_train.photographs, **SETTINGS)
    torch.set_num_threads(THREADS)
    detail_held = over_windows(head.predict(final, select(pooled[model][1], model, taps, gradients)), windows_held.copies, len(held))
    np.save(arguments.work / "detail-cross-validated-copies.npy", detail_cv)
    np.save(arguments.work / "detail-held-out-copies.npy", detail_held)
    for view in ("own size", "cover size"):
        rows = main_eval_table.views == view
        sub = build.Table([s for s, r in zip(eval_items, rows) if r])
        alone = combine(main_held[rows], detail_held[rows], 0.0, main_thresholds, None, hold_main=False)
        log(build.evaluation_report(as_predictions(alone, main_thresholds), sub, f"\nMain network alone, held-out photographs degraded at {view}:"))
        log(build.verdict_report(as_predictions(alone, main_thresholds), sub, unit_thresholds(main_thresholds),
                                 f"\nTags of the main network alone, held-out, {view}:"))
        log(verdict_summary(as_predictions(alone, main_thresholds), sub, main_thresholds))
        both = combine(main_held[rows], detail_held[rows], share, main_thresholds, thresholds["detail"], hold_main=False)
        log(build.evaluation_report(as_predictions(both, thresholds), sub, f"\nWith the detail network, held-out photographs degraded at {view}:"))
        log(build.verdict_report(as_predictions(both, thresholds), sub, unit_thresholds(thresholds),
                                 f"\nTags with the detail network, held-out, {view}:"))
        log(verdict_summary(as_predictions(both, thresholds), sub, thresholds))
    # The network file, checked against the framework on held-out windows.
    stages, licence = detail_backbone.build(model, max(taps))
    judged = [1.0 if cause in JUDGED else 0.0 for cause in build.degradations.CAUSES]
    network = detail_backbone.DetailNetwork(stages, taps, final, judged, gradients).eval()
    arguments.output.mkdir(parents=True, exist_ok=True)
    path = arguments.output / "image-quality-detail.xml"
    ov.save_model(export.convert(network, (1, 3, WINDOW, WINDOW)), path, compress_to_fp16=True)
    crops = [c for copy in held if copy.level in (0, 3) for c in copy.crops][:40]
    largest = export.check(path, network, [c.transpose(2, 0, 1).astype(np.float32) for c in crops])
    log(f"{path}: largest difference to the framework over {len(crops)} held-out windows {largest:.2e}")
    repository, revision = detail_backbone.MODELS[model][:2]
    describe(arguments.output, {"model": repository, "revision": revision, "licence": licence,
                                "stages": list(range(1, max(taps) + 1)), "tappedStages": list(taps),
                                "gradients": gradients},
             thresholds, share)
    log(f"done in {time.time() - started:.0f} s")


if __name__ == "__main__":
    sys.exit(main())
