"""The training and evaluation images: degraded copies of the calibration photographs, each
prepared as the tagger prepares its input, with its target and its causes."""

import math
import zlib
from dataclasses import dataclass, field

import cv2
import numpy as np

from . import degradations, photographs, preparation

SINGLE_FAMILIES = ("gaussian blur", "defocus blur", "motion blur", "noise", "jpeg",
                   "under-exposure", "over-exposure", "low contrast")
MIXED_FAMILIES = ("blur + noise", "dark + noise", "blur + jpeg", "motion + noise", "noise + jpeg")
COPIES_PER_SINGLE = 4
COPIES_PER_MIX = 2
PRISTINE_SCALES = 2  # pristine copies at random scales, besides the original and its crisp base


@dataclass
class Sample:
    photograph: str
    family: str  # "pristine" for undegraded copies
    level: int  # evaluation level (1 mildest), 0 for pristine and for random training copies
    view: str  # "own size", "cover size" or "random scale"
    image: np.ndarray  # the prepared view, uint8, turned to landscape
    similarity: float  # multi-scale SSIM against the same view of the reference
    causes: np.ndarray = field(default_factory=lambda: np.zeros(6, np.float32))


def _seed(*parts):
    return zlib.crc32("\x1f".join(str(p) for p in parts).encode())


def _landscape(prepared):
    """Portrait views turned to landscape, as the portrait network turns its input."""
    if prepared.shape[0] > prepared.shape[1]:
        prepared = prepared.transpose(1, 0, 2)
    return np.ascontiguousarray(np.clip(np.rint(prepared), 0, 255).astype(np.uint8))


def crisp_base(original):
    """Large photographs reduced to half their size, where the camera's own softness and noise
    no longer show: the absolute reference a degraded copy is measured against. Photographs too
    small for that stay as they are."""
    height, width = original.shape[:2]
    target = preparation.input_size(width, height)
    if width // 2 >= target[0] * 2 and height // 2 >= target[1] * 2:
        return preparation.resize_high_quality(original, 0.5)
    return original


def _causes(family, similarity):
    strength = math.sqrt(max(0.0, 1.0 - similarity))
    values = np.zeros(6, np.float32)
    for cause in degradations.FAMILY_CAUSES.get(family, ()):
        values[degradations.CAUSES.index(cause)] = strength
    return values


@dataclass
class TrainingCopy:
    family: str
    view: str
    image: np.ndarray  # the copy as a file holds it, before any decoding
    reference: np.ndarray  # the same view undegraded (the copy itself when pristine)
    decode_seed: object  # the reduced decode's seed; None for the photograph as it is


def training_copies(photograph):
    """Random copies of one photograph at its crisp base's size and at random scales, in a
    fixed order and from one seeded generator, so that every view of them (the tagger's, the
    detail windows') is built from the same copies."""
    cv2.setNumThreads(1)
    rng = np.random.default_rng(_seed("training", photograph.name))
    original = photographs.load(photograph)
    base = crisp_base(original)
    height, width = base.shape[:2]
    smallest = preparation.cover_scale(width, height, preparation.input_size(width, height))

    def at_scale(scale):
        return base if scale >= 1 else preparation.resize_high_quality(base, scale)

    def random_scale():
        draw = rng.random()
        if draw < 0.4 or smallest >= 1:
            return 1.0, "own size"
        if draw < 0.6:
            return smallest, "cover size"
        return math.exp(rng.uniform(math.log(smallest), 0.0)), "random scale"

    yield TrainingCopy("pristine", "original", original, original, None)
    for index in range(1 + PRISTINE_SCALES):
        scale, view = (1.0, "own size") if index == 0 else random_scale()
        clean = at_scale(scale)
        yield TrainingCopy("pristine", view, clean, clean, rng.integers(1 << 30))
    families = [f for f in SINGLE_FAMILIES for _ in range(COPIES_PER_SINGLE)]
    families += [f for f in MIXED_FAMILIES for _ in range(COPIES_PER_MIX)]
    for family in families:
        scale, view = random_scale()
        clean = at_scale(scale)
        degraded = degradations.random_degradation(family, clean, rng)
        yield TrainingCopy(family, view, degraded, clean, rng.integers(1 << 30))


def _views(image, reference, decode_seed):
    a = preparation.reduced_decode(image, np.random.default_rng(decode_seed))
    b = preparation.reduced_decode(reference, np.random.default_rng(decode_seed))
    return preparation.prepare(a), preparation.prepare(b)


def training_samples(photograph):
    """The tagger's view of every training copy, with its target."""
    samples = []
    for copy in training_copies(photograph):
        if copy.decode_seed is None:
            prepared = preparation.prepare(copy.image)
            samples.append(Sample(photograph.name, "pristine", 0, copy.view, _landscape(prepared), 1.0))
            continue
        prepared, reference = _views(copy.image, copy.reference, copy.decode_seed)
        similarity = 1.0 if copy.family == "pristine" else preparation.ms_ssim(prepared, reference)
        samples.append(Sample(photograph.name, copy.family, 0, copy.view, _landscape(prepared), similarity,
                              _causes(copy.family, similarity)))
    return samples


def evaluation_copies(photograph, view):
    """The fixed levels of every single family at the photograph's own size ("own size") or
    after the cover resize ("cover size"), and the pristine photograph: (family, level, image,
    reference) with images as decoded, before the tagger's preparation."""
    cv2.setNumThreads(1)
    original = photographs.load(photograph)
    if view == "cover size":
        height, width = original.shape[:2]
        scale = preparation.cover_scale(width, height, preparation.input_size(width, height))
        original = preparation.resize_high_quality(original, scale)
    rng = np.random.default_rng(_seed("evaluation", photograph.name, view))
    copies = [("pristine", 0, original)]
    for family, levels in degradations.EVALUATION_LEVELS.items():
        for level, value in enumerate(levels, start=1):
            copies.append((family, level, degradations.evaluation_degradation(family, value, original, rng)))
    return original, copies


def evaluation_samples(photograph, view):
    original, copies = evaluation_copies(photograph, view)
    reference = preparation.prepare(original)
    samples = []
    for family, level, image in copies:
        prepared = preparation.prepare(image)
        similarity = 1.0 if family == "pristine" else preparation.ms_ssim(prepared, reference)
        samples.append(Sample(photograph.name, family, level, view, _landscape(prepared), similarity,
                              _causes(family, similarity)))
    return samples
