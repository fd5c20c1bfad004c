"""vyr-quality-trainer: builds, calibrates, evaluates and writes the default quality network.

  python -m quality_trainer.build [--output models] [--work build/quality-trainer]

Steps: degraded copies of the training photographs (cached in the work folder), the frozen
backbone's pooled features of every copy (cached), a choice of the tapped blocks and of the
head's settings by a 5-fold cross-validation by photograph over the training photographs,
thresholds from the cross-validated predictions, a final head on every training photograph,
the figures on the held-out photographs (which take part in no choice), and the two network
files (landscape and portrait) checked against the framework.

With --anchor, the targets are absolute: the training photographs graded by eye in
data/graded-photographs.tsv anchor their copies' targets at their grade (quality_trainer.anchoring),
"pristine" means the pristine copies of good originals, and the high-quality threshold is also
checked against the graded training originals.
"""

import argparse
import json
import multiprocessing
import os
import pathlib
import pickle
import sys
import time

import numpy as np
import openvino as ov
import torch

from . import anchoring, backbone, degradations, export, graded_evaluation, head, metrics, photographs, preparation, samples

ROOT = pathlib.Path(__file__).resolve().parents[3]
# Worker processes and torch threads; the environment may lower it on a shared machine.
THREADS = int(os.environ.get("QUALITY_TRAINER_THREADS", "8"))
FOLDS = 5
BLOCK_WIDTH = 3 * 384  # pooled values per tapped block
# Tapped blocks to choose from; the network runs up to the deepest.
TAP_CHOICES = ((2, 4), (3, 6), (4,), (2, 3, 4), (3, 4, 5, 6), (6,))
HEAD_CHOICES = ({"hidden": 64, "decay": 3e-4, "steps": 1000},
                {"hidden": 64, "decay": 3e-3, "steps": 1000},
                {"hidden": 128, "decay": 1e-3, "steps": 1000},
                {"hidden": 64, "decay": 1e-2, "steps": 1000})
PRISTINE_FALSE_POSITIVES = 0.05  # at most this share of pristine validation copies tagged


def log(*parts):
    print(*parts, flush=True)


def _training(photograph):
    return samples.training_samples(photograph)


def _evaluation(job):
    photograph, view = job
    return samples.evaluation_samples(photograph, view)


def cached(path, make):
    if path.exists():
        with open(path, "rb") as stream:
            return pickle.load(stream)
    value = make()
    with open(path, "wb") as stream:
        pickle.dump(value, stream, protocol=5)
    return value


def generate(function, jobs):
    with multiprocessing.get_context("spawn").Pool(THREADS) as pool:
        result = []
        for part in pool.imap(function, jobs):
            result.extend(part)
    return result


def features_of(network, images):
    out = []
    with torch.no_grad():
        for start in range(0, len(images), 32):
            batch = np.stack(images[start:start + 32]).transpose(0, 3, 1, 2).astype(np.float32)
            out.append(backbone.pooled(network(torch.from_numpy(batch), range(1, 7))).numpy())
    return np.concatenate(out)


def select(features, taps):
    return np.concatenate([features[:, (t - 1) * BLOCK_WIDTH:t * BLOCK_WIDTH] for t in taps], axis=1)


class Table:
    """The copies' facts as arrays. With `anchor` (grades by photograph name, slope,
    composition) the targets are anchored at the grades; `good` marks the copies of originals
    graded good (every copy without an anchor)."""

    def __init__(self, items, anchor=None):
        self.photographs = np.array([s.photograph for s in items])
        self.families = np.array([s.family for s in items])
        self.levels = np.array([s.level for s in items])
        self.views = np.array([s.view for s in items])
        self.similarity = np.array([s.similarity for s in items])
        self.targets = np.array([preparation.score_of_similarity(s.similarity) for s in items])
        self.causes = np.stack([s.causes for s in items])
        self.grades = np.full(len(items), np.nan)
        self.good = np.ones(len(items), bool)
        if anchor:
            grades, slope, composition = anchor
            self.targets = anchoring.anchored_targets(self.targets, self.photographs, grades, slope, composition)
            self.grades = np.array([grades.get(p, np.nan) for p in self.photographs])
            self.good = self.grades >= anchoring.GOOD_GRADE


def fold_of(table, folds=FOLDS):
    names = np.unique(table.photographs)
    order = np.random.default_rng(5).permutation(len(names))
    index = {names[i]: k % folds for k, i in enumerate(order)}
    return np.array([index[p] for p in table.photographs])


_worker_state = {}


def _start_worker(features_path, targets, causes, groups, folds):
    torch.set_num_threads(1)
    with open(features_path, "rb") as stream:
        _worker_state["features"] = pickle.load(stream)
    _worker_state.update(targets=targets, causes=causes, groups=groups, folds=folds)


def _fit_fold(job):
    """One fold of one setting, on one thread of a worker process."""
    taps, settings, k = job
    state = _worker_state
    x = select(state["features"], taps)
    train = state["folds"] != k
    fitted = head.fit(x[train], state["targets"][train], state["causes"][train], state["groups"][train], **settings)
    return job, np.flatnonzero(~train), head.predict(fitted, x[~train])


def cross_validated(work, table, candidates):
    """Out-of-fold predictions of every (taps, settings) candidate, the folds fitted in
    parallel on worker processes of one thread each."""
    jobs = [(taps, settings, k) for taps, settings in candidates for k in range(FOLDS)]
    predictions = {}
    start = (work / "training-features.pickle", table.targets, table.causes, table.photographs, fold_of(table))
    with multiprocessing.get_context("spawn").Pool(min(THREADS, len(jobs)), _start_worker, start) as pool:
        for (taps, settings, _), rows, values in pool.imap_unordered(_fit_fold, jobs):
            key = (taps, json.dumps(settings, sort_keys=True))
            predictions.setdefault(key, np.zeros((len(table.targets), 7), np.float32))[rows] = values
    return predictions


def summary(predictions, table):
    return (metrics.spearman(predictions[:, 0], table.targets),
            metrics.pair_order(predictions[:, 0], table.targets, table.photographs, table.families))


def graded_originals(scores, table):
    """The training originals graded by eye, as the host sees each file (view "original"):
    their scores and mean grades."""
    rows = (table.views == "original") & ~np.isnan(table.grades)
    return scores[rows], table.grades[rows]


def separation(scores, grades, high):
    """How the scores part good (mean grade 4 and above) from flawed (2.5 and below) originals:
    the share of good-flawed pairs in order (ties half), of flawed ones keeping "High technical
    quality" and of good ones carrying it."""
    good = scores[grades >= graded_evaluation.GOOD_FROM]
    flawed = scores[grades <= graded_evaluation.FLAWED_UP_TO]
    pairs = (good[:, None] > flawed[None]) + 0.5 * (good[:, None] == flawed[None])
    return {"good": len(good), "flawed": len(flawed),
            "good above flawed": float(pairs.mean()) if pairs.size else float("nan"),
            "flawed keeping high": float((flawed >= high).mean()) if len(flawed) else float("nan"),
            "good with high": float((good >= high).mean()) if len(good) else float("nan")}


def calibrate(predictions, table, high_from_grades=False):
    """Cause thresholds at a common upper quantile of the pristine copies' cause values, and
    the high-quality threshold at a lower quantile of their scores, the quantile chosen as the
    largest that keeps at most PRISTINE_FALSE_POSITIVES of the pristine copies tagged with a
    defect or without "High technical quality"; the low-quality threshold best separates the
    copies whose target lies below 0.3 from the others while tagging at most 0.5 % of the
    pristine copies. Pristine copies are those of originals graded good when the targets are
    anchored. With `high_from_grades`, the high-quality threshold instead best parts the graded
    training originals: the most good ones keeping it plus the most flawed ones losing it."""
    pristine = (table.families == "pristine") & table.good
    scores, causes = predictions[:, 0], predictions[:, 1:]
    best = None
    for quantile in np.linspace(0.001, 0.05, 50):
        thresholds = {"causes": [float(np.quantile(causes[pristine, i], 1 - quantile)) for i in range(6)],
                      "high": float(np.quantile(scores[pristine], quantile))}
        thresholds["causes"] = [min(0.99, max(0.02, t)) for t in thresholds["causes"]]
        high, _, flags = metrics.tags(scores[pristine], causes[pristine], {**thresholds, "low": 0})
        unclean = 1 - metrics.clean(high, flags).mean()
        if unclean <= PRISTINE_FALSE_POSITIVES:
            best = thresholds
    if high_from_grades:
        graded, grades = graded_originals(scores, table)
        candidates = np.sort(graded)
        def parted(high):
            s = separation(graded, grades, high)
            return s["good with high"] - s["flawed keeping high"]
        # Midway between neighbouring scores; of equal partings the lowest threshold.
        middles = (candidates[1:] + candidates[:-1]) / 2
        best["high"] = float(max(middles, key=lambda h: (parted(h), -h)))
    bad = table.targets < 0.3
    chosen_low, best_accuracy = 0.05, -1
    for low in np.linspace(0.05, best["high"] - 0.05, 60):
        if (scores[pristine] < low).mean() > 0.005:
            break
        accuracy = 0.5 * ((scores[bad] < low).mean() + (scores[~bad & ~pristine] >= low).mean())
        if accuracy > best_accuracy:
            chosen_low, best_accuracy = float(low), accuracy
    best["low"] = chosen_low
    return best


def verdict_report(predictions, table, thresholds, title):
    """Per family and level, how often its own tag fires and "High technical quality" is held
    back; how often the pristine copies carry any defect tag or miss the high-quality tag."""
    scores, causes = predictions[:, 0], predictions[:, 1:]
    high, low, flags = metrics.tags(scores, causes, thresholds)
    lines = [f"{title}", "| family | level | n | own tag | own tag, not high | any tag | low quality |", "|---|---|---|---|---|---|---|"]
    pristine = (table.families == "pristine") & table.good
    clean = metrics.clean(high[pristine], flags[pristine])
    lines.append(f"| pristine | - | {pristine.sum()} | - | - | {100 * (1 - clean.mean()):.1f} % | {100 * low[pristine].mean():.1f} % |")
    for family in [f for f in np.unique(table.families) if f != "pristine"]:
        for level in np.unique(table.levels[table.families == family]):
            rows = (table.families == family) & (table.levels == level)
            own = metrics.own_tag_fires(family, flags[rows])
            lines.append(f"| {family} | {level or 'random'} | {rows.sum()} | {100 * own.mean():.1f} % | "
                         f"{100 * (own & ~high[rows]).mean():.1f} % | {100 * flags[rows].any(axis=1).mean():.1f} % | "
                         f"{100 * low[rows].mean():.1f} % |")
    return "\n".join(lines)


def evaluation_report(predictions, table, title):
    lines = [title, "| images | n | Spearman | pair order |", "|---|---|---|---|"]
    scores = predictions[:, 0]
    lines.append(f"| all | {len(scores)} | {metrics.spearman(scores, table.targets):.3f} | "
                 f"{100 * metrics.pair_order(scores, table.targets, table.photographs, table.families, table.levels):.1f} % |")
    for family in degradations.EVALUATION_LEVELS:
        rows = (table.families == family) | (table.families == "pristine")
        lines.append(f"| {family} | {rows.sum()} | {metrics.spearman(scores[rows], table.targets[rows]):.3f} | "
                     f"{100 * metrics.pair_order(scores[rows], table.targets[rows], table.photographs[rows], table.families[rows], table.levels[rows]):.1f} % |")
    above = metrics.pristine_above_mildest(scores, table.photographs, table.families, table.levels)
    lines.append(f"\nPristine above its mildest copy: {100 * above:.1f} %")
    return "\n".join(lines)


def held_out_graded(predictions, table, held_out, arguments, high):
    """graded_evaluation's figures on the held-out graded photographs, from the builder's own
    predictions of their pristine views at own size rather than through the host."""
    path_of = {p.name: str(p.path) for p in held_out}
    kept = graded_evaluation.agreed(
        [p for p in graded_evaluation.read_graded(arguments.graded, arguments.fetched_photographs)
         if p["split"] == "held-out"])
    score_of = {path_of[n]: predictions[i, 0] for i, n in enumerate(table.photographs)
                if table.families[i] == "pristine" and table.views[i] == "own size"}
    lines = ["| half | n | good | flawed | good above flawed | flawed keeping high | good with high | Spearman |",
             "|---|---|---|---|---|---|---|---|"]
    for half in ("calibration", "test", "both"):
        part = [p for p in kept if p["path"] in score_of and half in ("both", p["half"])]
        scores = np.array([score_of[p["path"]] for p in part])
        grades = np.array([p["grade"] for p in part])
        s = separation(scores, grades, high)
        lines.append(f"| {half} | {len(part)} | {s['good']} | {s['flawed']} | {100 * s['good above flawed']:.0f} % | "
                     f"{100 * s['flawed keeping high']:.0f} % | {100 * s['good with high']:.0f} % | "
                     f"{metrics.spearman(scores, grades):.2f} |")
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--photographs", type=pathlib.Path, default=ROOT / "data/calibration-photographs.tsv")
    parser.add_argument("--fetched-photographs", type=pathlib.Path, default=ROOT / "build/calibration-photographs")
    parser.add_argument("--work", type=pathlib.Path, default=ROOT / "build/quality-trainer")
    parser.add_argument("--output", type=pathlib.Path, default=ROOT / "models")
    parser.add_argument("--taps", type=lambda text: tuple(int(t) for t in text.split(",")),
                        help="tapped blocks, e.g. 3,6, instead of choosing among TAP_CHOICES")
    parser.add_argument("--heads", type=lambda text: [int(t) for t in text.split(",")],
                        help="indices into HEAD_CHOICES to choose among (default: all)")
    parser.add_argument("--graded", type=pathlib.Path, default=ROOT / "data/graded-photographs.tsv")
    parser.add_argument("--anchor", choices=("none", "product", "minimum"), default="none",
                        help="how a graded training photograph's anchor composes with its copies' targets")
    parser.add_argument("--anchor-slope", type=float, default=0.2,
                        help="score lost per grade below a good original's")
    parser.add_argument("--high-from-grades", action="store_true",
                        help="the high-quality threshold parts the graded training originals")
    parser.add_argument("--figures-only", action="store_true", help="stop before writing the networks")
    arguments = parser.parse_args()
    torch.set_num_threads(THREADS)
    arguments.work.mkdir(parents=True, exist_ok=True)
    started = time.time()

    every = photographs.read_photographs(arguments.photographs, arguments.fetched_photographs)
    training = [p for p in every if p.split == "training"]
    held_out = [p for p in every if p.split == "held-out"]
    log(f"{len(training)} training photographs, {len(held_out)} held out")

    train_items = cached(arguments.work / "training-samples.pickle", lambda: generate(_training, training))
    eval_items = cached(arguments.work / "evaluation-samples.pickle",
                        lambda: generate(_evaluation, [(p, v) for v in ("own size", "cover size") for p in held_out]))
    log(f"{len(train_items)} training copies, {len(eval_items)} held-out copies ({time.time() - started:.0f} s)")

    config, weights, licence = backbone.download()
    features_network = backbone.Backbone(config, weights, 6).eval()
    train_features = cached(arguments.work / "training-features.pickle",
                            lambda: features_of(features_network, [s.image for s in train_items]))
    eval_features = cached(arguments.work / "evaluation-features.pickle",
                           lambda: features_of(features_network, [s.image for s in eval_items]))
    log(f"features {train_features.shape} ({time.time() - started:.0f} s)")
    anchor = None
    if arguments.anchor != "none":
        grades = anchoring.agreed_grades(arguments.graded)
        anchor = (grades, arguments.anchor_slope, arguments.anchor)
        log(f"targets anchored ({arguments.anchor}, slope {arguments.anchor_slope}) at the grades of "
            f"{len(grades)} training photographs")
    train_table, eval_table = Table(train_items, anchor), Table(eval_items)
    training_grades = anchoring.agreed_grades(arguments.graded)

    # The choice, by cross-validation over the training photographs only.
    log("\nCross-validation (5 folds by photograph), score against the target on the score scale:")
    log("| tapped blocks | head | Spearman | pair order |\n|---|---|---|---|")
    results = []

    def report(candidates):
        found = cross_validated(arguments.work, train_table, candidates)
        for taps, settings in candidates:
            predictions = found[(taps, json.dumps(settings, sort_keys=True))]
            rho, order = summary(predictions, train_table)
            results.append((rho + order, taps, settings, predictions))
            log(f"| {taps} | {settings} | {rho:.3f} | {100 * order:.1f} % |")

    tap_choices = [arguments.taps] if arguments.taps else TAP_CHOICES
    head_choices = [HEAD_CHOICES[i] for i in arguments.heads] if arguments.heads else HEAD_CHOICES
    report([(taps, head_choices[0]) for taps in tap_choices])
    best_taps = max(results, key=lambda r: r[0])[1]
    if len(head_choices) > 1:
        report([(best_taps, settings) for settings in head_choices[1:]])
    _, taps, settings, predictions = max(results, key=lambda r: r[0])
    log(f"chosen: blocks {taps}, head {settings}")

    np.save(arguments.work / "cross-validated.npy", predictions)
    thresholds = calibrate(predictions, train_table, arguments.high_from_grades)
    log(f"\nThresholds from the cross-validated predictions: {json.dumps(thresholds)}")
    originals = Table(train_items, (training_grades, 0.0, "product"))
    graded, grades = graded_originals(predictions[:, 0], originals)
    log(f"Graded training originals, cross-validated: {json.dumps(separation(graded, grades, thresholds['high']))}"
        f", Spearman against the grade {metrics.spearman(graded, grades):.3f}")
    log(verdict_report(predictions, train_table, thresholds, "\nTags on the cross-validated training copies (random strengths):"))

    torch.set_num_threads(1)  # the head is small: one thread fits it faster than eight
    final = head.fit(select(train_features, taps), train_table.targets, train_table.causes,
                     train_table.photographs, **settings)
    torch.set_num_threads(THREADS)
    held = head.predict(final, select(eval_features, taps))
    capped = held.copy()
    flagged = (held[:, 1:] > np.asarray(thresholds["causes"])[None]).any(axis=1)
    capped[flagged, 0] = export.hold(held[flagged, 0], thresholds["high"])
    for view in ("own size", "cover size"):
        rows = eval_table.views == view
        sub = Table([s for s, r in zip(eval_items, rows) if r])
        log(evaluation_report(capped[rows], sub, f"\nHeld-out photographs, degraded at {view}:"))
        log(verdict_report(capped[rows], sub, thresholds, f"\nTags on the held-out photographs, {view}:"))
    log("\nHeld-out graded originals, their prepared views (the files the builder does not read are left out):")
    log(held_out_graded(capped, eval_table, held_out, arguments, thresholds["high"]))
    if arguments.figures_only:
        return 0

    # The networks: landscape and portrait, the backbone cut after the deepest tapped block.
    cut = backbone.Backbone(config, weights, max(taps)).eval()
    arguments.output.mkdir(parents=True, exist_ok=True)
    written = {}
    for portrait, name in ((False, "image-quality"), (True, "image-quality-portrait")):
        network = export.QualityNetwork(cut, final, taps, thresholds["causes"], thresholds["high"], portrait).eval()
        model = export.convert(network, (1, 3, 384, 256) if portrait else (1, 3, 256, 384))
        path = arguments.output / f"{name}.xml"
        ov.save_model(model, path, compress_to_fp16=True)
        images = [s.image for s in eval_items if s.level in (0, 3)][:40]
        if portrait:
            images = [i.transpose(1, 0, 2) for i in images]
        largest = export.check(path, network, [i.transpose(2, 0, 1).astype(np.float32) for i in images])
        log(f"{path}: largest difference to the framework over {len(images)} held-out images {largest:.2e}")
        written[name] = str(path)
    source = {"model": backbone.REPOSITORY, "revision": backbone.REVISION, "licence": licence}
    log(f"{export.describe(arguments.output, written, thresholds, taps, settings, source)} written")
    log(f"done in {time.time() - started:.0f} s")


if __name__ == "__main__":
    sys.exit(main())
