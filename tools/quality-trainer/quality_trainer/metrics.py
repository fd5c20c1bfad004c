"""The figures the builder reports: rank correlation, order within a photograph's family,
pristine above its mildest copy, and how often each tag fires."""

import numpy as np
from scipy.stats import spearmanr

from .degradations import CAUSES, FAMILY_CAUSES


def spearman(a, b):
    return float(spearmanr(a, b).statistic) if len(a) > 2 else float("nan")


def pair_order(scores, targets, photographs, families, levels=None):
    """Share of pairs of one photograph and one family (its pristine copy included) in which
    the milder copy (by level when given, else by target) scores strictly higher."""
    right = total = 0
    strength = levels if levels is not None else -targets
    for photograph in np.unique(photographs):
        mine = photographs == photograph
        pristine = np.flatnonzero(mine & (families == "pristine"))
        for family in np.unique(families[mine]):
            if family == "pristine":
                continue
            index = np.concatenate([pristine, np.flatnonzero(mine & (families == family))])
            for a in range(len(index)):
                for b in range(len(index)):
                    i, j = index[a], index[b]
                    milder = strength[i] < strength[j] if levels is not None else targets[i] > targets[j] + 0.01
                    if milder:
                        total += 1
                        right += scores[i] > scores[j]
    return right / max(1, total)


def pristine_above_mildest(scores, photographs, families, levels):
    right = total = 0
    for photograph in np.unique(photographs):
        mine = photographs == photograph
        pristine = np.flatnonzero(mine & (families == "pristine"))
        for family in np.unique(families[mine]):
            mild = np.flatnonzero(mine & (families == family) & (levels == 1))
            for i in pristine:
                for j in mild:
                    total += 1
                    right += scores[i] > scores[j]
    return right / max(1, total)


def tags(scores, causes, thresholds):
    """The tags as the host assigns them: (high, low, cause flags)."""
    flags = causes > np.asarray(thresholds["causes"])[None]
    high = scores >= thresholds["high"]
    low = scores < thresholds["low"]
    return high, low, flags


def own_tag_fires(family, flags):
    wanted = [CAUSES.index(c) for c in FAMILY_CAUSES[family]]
    return flags[:, wanted].any(axis=1)


def clean(high, flags):
    return high & ~flags.any(axis=1)
