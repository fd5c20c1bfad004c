"""The detail view: windows of a photograph's full-resolution pixels, placed as the host places
them, and the training and evaluation windows of the calibration photographs with their
targets."""

import zlib
from dataclasses import dataclass, field

import cv2
import numpy as np

from . import degradations, photographs, preparation, samples

WINDOW = 224
WINDOWS = 3  # the host cuts at most this many windows of one photograph


def _grid_starts(length, window):
    step = max(1, window // 4)
    starts = list(range(0, length - window, step))
    starts.append(max(0, length - window))
    return starts


def guide_of(image):
    """The host's guide: the cover resize of the photograph to the tagger's input."""
    height, width = image.shape[:2]
    scale = preparation.cover_scale(width, height, preparation.input_size(width, height))
    return image if abs(scale - 1) < 1e-9 else preparation.resize_high_quality(image, scale)


def detail_windows(image, count=WINDOWS, guide=None):
    """Top-left corners of up to `count` windows of WINDOW x WINDOW full-resolution pixels: the
    first where the guide shows most detail (sum of |pixel - its 3 x 3 mean| of the grey guide
    over the window, at steps of a quarter window, the first largest in row order), the others
    at the next most detailed places that overlap no window taken. None for an image smaller
    than a window in a side."""
    height, width = image.shape[:2]
    if width < WINDOW or height < WINDOW:
        return None
    guide = guide_of(image) if guide is None else guide
    grey = cv2.cvtColor(guide, cv2.COLOR_BGR2GRAY).astype(np.float32)
    detail = np.abs(grey - cv2.blur(grey, (3, 3), borderType=cv2.BORDER_REFLECT))
    sums = cv2.integral(detail, sdepth=cv2.CV_64F)
    scale_x, scale_y = guide.shape[1] / width, guide.shape[0] / height
    w = int(np.clip(round(WINDOW * scale_x), 1, guide.shape[1]))
    h = int(np.clip(round(WINDOW * scale_y), 1, guide.shape[0]))
    candidates = []
    for y in _grid_starts(guide.shape[0], h):
        for x in _grid_starts(guide.shape[1], w):
            total = sums[y + h, x + w] - sums[y, x + w] - sums[y + h, x] + sums[y, x]
            candidates.append((-total, len(candidates), x, y))
    candidates.sort()  # most detail first; equal sums in row order
    taken = []
    for negative, _, x, y in candidates:
        if not taken and negative >= 0:  # a guide without detail: the centred window
            return [((width - WINDOW) // 2, (height - WINDOW) // 2)]
        left = int(np.clip(round(x / scale_x), 0, width - WINDOW))
        top = int(np.clip(round(y / scale_y), 0, height - WINDOW))
        if all(abs(left - a) >= WINDOW or abs(top - b) >= WINDOW for a, b in taken):
            taken.append((left, top))
            if len(taken) == count:
                break
    return taken


def crop(image, corner):
    x, y = corner
    return np.ascontiguousarray(image[y:y + WINDOW, x:x + WINDOW])


@dataclass
class DetailCopy:
    """One copy's detail windows, in the order of the copies of the tagger's samples."""
    photograph: str
    family: str
    level: int
    view: str
    crops: np.ndarray  # windows x WINDOW x WINDOW x 3, uint8
    similarities: np.ndarray  # per window, multi-scale SSIM against the undegraded window
    causes: np.ndarray = field(default_factory=lambda: np.zeros((0, 6), np.float32))


def _copy(name, family, level, view, image, reference):
    corners = detail_windows(image)
    if corners is None:
        return DetailCopy(name, family, level, view, np.zeros((0, WINDOW, WINDOW, 3), np.uint8),
                          np.zeros(0, np.float32))
    crops = np.stack([crop(image, c) for c in corners])
    if family == "pristine":
        similarities = np.ones(len(corners), np.float32)
    else:
        similarities = np.array([preparation.ms_ssim(crop(image, c).astype(np.float32),
                                                     crop(reference, c).astype(np.float32))
                                 for c in corners], np.float32)
    causes = np.stack([samples._causes(family, float(s)) for s in similarities])
    return DetailCopy(name, family, level, view, crops, similarities, causes)


def training_detail(photograph):
    """The detail windows of every training copy (the copies of samples.training_copies)."""
    cv2.setNumThreads(1)
    return [_copy(photograph.name, c.family, 0, c.view, c.image, c.reference)
            for c in samples.training_copies(photograph)]


def evaluation_detail(job):
    photograph, view = job
    original, copies = samples.evaluation_copies(photograph, view)
    return [_copy(photograph.name, family, level, view, image, original) for family, level, image in copies]
