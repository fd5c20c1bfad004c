"""The host's combination of the main network's verdict with the detail network's windows, as
the detail builder calibrates and evaluates it: the mixed score, the causes of either network,
the hold below "High technical quality", and the thresholds chosen on the pristine copies."""

import numpy as np

from . import build, export, metrics

# The causes a window can judge: blur, noise and compression live in the pixels at 100 %;
# exposure and contrast belong to the whole frame, which the main network sees.
JUDGED = ("blur", "noise", "compression")


def verdict_summary(predictions, table, thresholds):
    """The strongest and the middle level carrying their own tag without "High technical
    quality", over every family, and the pristine copies kept clean."""
    high, _, flags = metrics.tags(predictions[:, 0], predictions[:, 1:], unit_thresholds(thresholds))
    right = {}
    for level in (3, 2):
        rows = np.flatnonzero(table.levels == level)
        right[level] = np.mean([metrics.own_tag_fires(table.families[i], flags[i:i + 1])[0] and not high[i] for i in rows])
    pristine = table.families == "pristine"
    clean = metrics.clean(high[pristine], flags[pristine]).mean()
    return (f"strongest level with its own tag and not high {100 * right[3]:.1f} %, middle {100 * right[2]:.1f} %; "
            f"pristine clean {100 * clean:.1f} %")


def hold_flagged(combined, high):
    score, flags = combined
    return np.where(flags.any(axis=1), export.hold(score, high), score)


def combine(main, detail_copies, share, main_thresholds, detail_thresholds, hold_main):
    """The host's combination: the main network's score (held below its high threshold by its
    own causes, as the network does, when `hold_main`; the landed network's outputs are held
    already), mixed with the detail score at `share`; a cause fires when the main network's is
    above its threshold or the detail network's above its own. Copies without a detail window
    keep the main score and the main causes. Returns (score before the final hold, per-cause
    flags of the copy)."""
    score, main_causes = main[:, 0].copy(), main[:, 1:]
    main_flags = main_causes > np.asarray(main_thresholds["causes"])[None]
    if hold_main:
        score = np.where(main_flags.any(axis=1), export.hold(score, main_thresholds["high"]), score)
    has = ~np.isnan(detail_copies[:, 0])
    score[has] = (1 - share) * score[has] + share * detail_copies[has, 0]
    flags = main_flags.copy()
    if detail_thresholds is not None:
        detail_flags = np.zeros_like(flags)
        detail_flags[has] = detail_copies[has, 1:] > np.asarray(detail_thresholds)[None]
        flags |= detail_flags
    return score, flags


def as_predictions(combined, thresholds):
    """The combined verdicts in the shape the builder's reports read: the held score and, per
    cause, 2 where it fires and 0 where not, against unit thresholds."""
    score, flags = combined
    held_back = np.where(flags.any(axis=1), export.hold(score, thresholds["high"]), score)
    return np.concatenate([held_back[:, None], 2.0 * flags], axis=1)


def unit_thresholds(thresholds):
    return {"causes": [1.0] * 6, "high": thresholds["high"], "low": thresholds["low"]}


def unclean(combined, table, high):
    score, flags = combined
    pristine = table.families == "pristine"
    return 1 - metrics.clean(score[pristine] >= high, flags[pristine]).mean()


def calibrate(main, detail_copies, share, main_thresholds, table):
    """The detail causes' thresholds at a common upper quantile of the pristine copies' detail
    causes (the causes a window does not judge never fire) and the high threshold at the same
    lower quantile of the pristine copies' combined scores, the quantile the largest that keeps
    at most build.PRISTINE_FALSE_POSITIVES of the pristine copies tagged with a defect or
    without "High technical quality"; the low threshold as the builder chooses it."""
    pristine = table.families == "pristine"
    has = ~np.isnan(detail_copies[:, 0])
    best = None
    for quantile in np.linspace(0.001, 0.05, 50):
        detail_thresholds = [min(0.99, max(0.02, float(np.quantile(detail_copies[pristine & has, 1 + i], 1 - quantile))))
                             if cause in JUDGED else 2.0 for i, cause in enumerate(build.degradations.CAUSES)]
        score, flags = combine(main, detail_copies, share, main_thresholds, detail_thresholds, hold_main=True)
        high = float(np.quantile(score[pristine], quantile))
        if unclean((score, flags), table, high) <= build.PRISTINE_FALSE_POSITIVES or best is None:
            best = {"quantile": float(quantile), "detail": detail_thresholds, "high": high}
    score = hold_flagged(combine(main, detail_copies, share, main_thresholds, best["detail"], hold_main=True), best["high"])
    bad = table.targets < 0.3
    best["low"], best_accuracy = 0.05, -1
    for low in np.linspace(0.05, best["high"] - 0.05, 60):
        if (score[pristine] < low).mean() > 0.005:
            break
        accuracy = 0.5 * ((score[bad] < low).mean() + (score[~bad & ~pristine] >= low).mean())
        if accuracy > best_accuracy:
            best["low"], best_accuracy = float(low), accuracy
    return best
