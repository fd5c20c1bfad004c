"""What the tagger makes of a decoded image before its network sees it, and the similarity the
quality target is measured with."""

import math

import cv2
import numpy as np

LANDSCAPE = (384, 256)  # the tagger's network input, width x height


def input_size(width, height):
    """The network input for an image of this shape: the landscape input, turned for portraits."""
    return LANDSCAPE if width >= height else (LANDSCAPE[1], LANDSCAPE[0])


def cover_scale(width, height, target):
    return max(target[0] / width, target[1] / height)


def resize_high_quality(image, scale):
    """The toolkit's high-quality resize by `scale`: halvings by linear interpolation while an
    axis stays more than twice its final length, then one bicubic step."""
    height, width = image.shape[:2]
    final = (int(round(width * scale)), int(round(height * scale)))
    working = image
    current = 1.0
    while current > 2 * scale:
        working = cv2.resize(working, (0, 0), fx=0.5, fy=0.5, interpolation=cv2.INTER_LINEAR)
        current /= 2
    return cv2.resize(working, final, interpolation=cv2.INTER_CUBIC)


def reduced_decode(image, rng):
    """Half of the time, the average of 2^k x 2^k pixels that a reducing JPEG decoder gives (the
    host decodes large JPEG files reduced while they keep twice the input and more), so that the
    network learns the same score for both decodings of the same pixels."""
    height, width = image.shape[:2]
    long_side, short_side = max(width, height), min(width, height)
    factor = 1
    while factor < 8 and long_side // (2 * factor) >= 768 and short_side // (2 * factor) >= 512:
        factor *= 2
    if factor == 1 or rng.random() < 0.5:
        return image
    return cv2.resize(image, (width // factor, height // factor), interpolation=cv2.INTER_AREA)


def prepare(image):
    """The tagger's view: the cover resize to the network input, then the centred window, as
    a float32 BGR array 0..255 of the input's shape."""
    height, width = image.shape[:2]
    target = input_size(width, height)
    scale = cover_scale(width, height, target)
    resized = image if abs(scale - 1) < 1e-9 else resize_high_quality(image, scale)
    rows, cols = resized.shape[:2]
    top, left = (rows - target[1]) // 2, (cols - target[0]) // 2
    return resized[top:top + target[1], left:left + target[0]].astype(np.float32)


WEIGHTS = np.array([0.0448, 0.2856, 0.3001, 0.2363, 0.1333])


def _ssim_terms(x, y):
    c1, c2 = (0.01 * 255) ** 2, (0.03 * 255) ** 2
    blur = lambda z: cv2.GaussianBlur(z, (11, 11), 1.5)
    mx, my = blur(x), blur(y)
    sxx, syy, sxy = blur(x * x) - mx * mx, blur(y * y) - my * my, blur(x * y) - mx * my
    cs = (2 * sxy + c2) / (sxx + syy + c2)
    luminance = (2 * mx * my + c1) / (mx * mx + my * my + c1)
    return float(np.mean(cs)), float(np.mean(luminance * cs))


def ms_ssim(prepared, reference):
    """Multi-scale SSIM (Wang, Simoncelli and Bovik) of two prepared views, averaged over the
    three channels; a negative term counts as 0."""
    values = []
    for channel in range(3):
        x = prepared[:, :, channel].astype(np.float64)
        y = reference[:, :, channel].astype(np.float64)
        product = 1.0
        for scale, weight in enumerate(WEIGHTS):
            cs, whole = _ssim_terms(x, y)
            term = whole if scale == len(WEIGHTS) - 1 else cs
            product *= max(term, 0.0) ** weight
            x = cv2.resize(x, (x.shape[1] // 2, x.shape[0] // 2), interpolation=cv2.INTER_AREA)
            y = cv2.resize(y, (y.shape[1] // 2, y.shape[0] // 2), interpolation=cv2.INTER_AREA)
        values.append(product)
    return float(np.mean(values))


SCORE_EXPONENT = 0.5


def score_of_similarity(t):
    """The score scale: 1 - (1 - t)^0.5 spreads the mild defects apart (t = 0.99 scores 0.9,
    0.91 scores 0.7, 0.75 scores 0.5) without weighing differences no viewer sees (t = 0.999
    against 1) as much as visible ones."""
    return 1.0 - math.pow(max(0.0, 1.0 - t), SCORE_EXPONENT)
