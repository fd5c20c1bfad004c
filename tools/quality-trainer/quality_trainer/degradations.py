"""Defects as they happen to photographs, applied to 8-bit BGR images at whatever size they are
given: each family draws its strength from a seeded generator (training) or takes it as given
(evaluation levels)."""

import math

import cv2
import numpy as np

GAMMA = 2.2

# The host's cause outputs, in order; every family carries one or two of them.
CAUSES = ("blur", "noise", "compression", "under-exposure", "over-exposure", "low contrast")

FAMILY_CAUSES = {
    "gaussian blur": ("blur",),
    "defocus blur": ("blur",),
    "motion blur": ("blur",),
    "noise": ("noise",),
    "jpeg": ("compression",),
    "under-exposure": ("under-exposure",),
    "over-exposure": ("over-exposure",),
    "low contrast": ("low contrast",),
    "blur + noise": ("blur", "noise"),
    "dark + noise": ("under-exposure", "noise"),
    "blur + jpeg": ("blur", "compression"),
    "motion + noise": ("blur", "noise"),
    "noise + jpeg": ("noise", "compression"),
}


def _to_bytes(values):
    return np.clip(np.rint(values), 0, 255).astype(np.uint8)


def gaussian_blur(image, sigma):
    return cv2.GaussianBlur(image, (0, 0), sigma, borderType=cv2.BORDER_REFLECT)


def defocus_blur(image, radius):
    size = 2 * int(math.ceil(radius)) + 1
    kernel = np.zeros((size, size), np.float32)
    centre = size // 2
    # Eight times finer, then averaged down: a disc with soft (anti-aliased) edges.
    fine = np.zeros((size * 8, size * 8), np.uint8)
    cv2.circle(fine, (centre * 8 + 4, centre * 8 + 4), int(round(radius * 8)), 255, -1)
    kernel = cv2.resize(fine.astype(np.float32), (size, size), interpolation=cv2.INTER_AREA)
    kernel /= kernel.sum()
    return cv2.filter2D(image, -1, kernel, borderType=cv2.BORDER_REFLECT)


def motion_blur(image, length, angle_degrees):
    size = int(math.ceil(length)) | 1
    fine = np.zeros((size * 8, size * 8), np.uint8)
    centre = size * 4
    dx = math.cos(math.radians(angle_degrees)) * (length - 1) * 4
    dy = math.sin(math.radians(angle_degrees)) * (length - 1) * 4
    cv2.line(fine, (int(round(centre - dx)), int(round(centre - dy))),
             (int(round(centre + dx)), int(round(centre + dy))), 255, 8)
    kernel = cv2.resize(fine.astype(np.float32), (size, size), interpolation=cv2.INTER_AREA)
    kernel /= kernel.sum()
    return cv2.filter2D(image, -1, kernel, borderType=cv2.BORDER_REFLECT)


def sensor_noise(image, sigma, rng, kind="gaussian", chroma=0.5, grain=0.0):
    """Noise of standard deviation `sigma` (8-bit units at mid-grey): "gaussian" of constant
    strength, or "poisson"-like, growing with the square root of the signal as photon noise
    does; part `chroma` of it differs between the channels (colour noise), the rest is shared;
    `grain` blurs it as demosaicing correlates neighbouring pixels."""
    values = image.astype(np.float32)
    shape = image.shape
    luminance_noise = rng.standard_normal(shape[:2]).astype(np.float32)[:, :, None]
    colour_noise = rng.standard_normal(shape).astype(np.float32)
    noise = math.sqrt(1 - chroma) * luminance_noise + math.sqrt(chroma) * colour_noise
    if grain > 0:
        noise = cv2.GaussianBlur(noise, (0, 0), grain)
        noise /= max(1e-6, float(noise.std()))
    if kind == "poisson":
        noise *= np.sqrt(np.maximum(values, 1.0) / 128.0)
    return _to_bytes(values + sigma * noise)


def jpeg(image, quality, subsampling_420=True, second_quality=None):
    def once(picture, q):
        flags = [cv2.IMWRITE_JPEG_QUALITY, int(q), cv2.IMWRITE_JPEG_SAMPLING_FACTOR,
                 cv2.IMWRITE_JPEG_SAMPLING_FACTOR_420 if subsampling_420
                 else cv2.IMWRITE_JPEG_SAMPLING_FACTOR_444]
        ok, data = cv2.imencode(".jpg", picture, flags)
        if not ok:
            raise RuntimeError("JPEG encoding failed")
        return cv2.imdecode(data, cv2.IMREAD_COLOR)

    result = once(image, quality)
    if second_quality is not None:
        result = once(result, second_quality)
    return result


def exposure(image, gain):
    """A gain in linear light (display gamma 2.2), clipped at white, rounded to 8 bits."""
    linear = (image.astype(np.float32) / 255.0) ** GAMMA
    return _to_bytes(255.0 * np.clip(linear * gain, 0, 1) ** (1 / GAMMA))


def low_contrast(image, factor, veil=0.0):
    """Contrast towards the image's mean by `factor`, and a veil of haze lifting the blacks."""
    values = image.astype(np.float32)
    mean = float(values.mean())
    values = mean + factor * (values - mean)
    values = values * (1 - veil) + 255.0 * veil
    return _to_bytes(values)


def _log_uniform(rng, low, high):
    return math.exp(rng.uniform(math.log(low), math.log(high)))


def random_single(family, image, rng):
    """One random defect of `family` (a single family), strength drawn as it happens."""
    if family == "gaussian blur":
        return gaussian_blur(image, _log_uniform(rng, 0.6, 10.0))
    if family == "defocus blur":
        return defocus_blur(image, _log_uniform(rng, 1.0, 12.0))
    if family == "motion blur":
        return motion_blur(image, _log_uniform(rng, 3.0, 61.0), rng.uniform(0, 180))
    if family == "noise":
        return sensor_noise(image, _log_uniform(rng, 2.0, 50.0), rng,
                            kind=rng.choice(["gaussian", "poisson"]), chroma=rng.uniform(0.1, 0.9),
                            grain=rng.choice([0.0, 0.0, 0.6, 1.0]))
    if family == "jpeg":
        quality = int(round(_log_uniform(rng, 3, 90)))
        second = int(round(_log_uniform(rng, 20, 95))) if rng.random() < 0.3 else None
        return jpeg(image, quality, subsampling_420=rng.random() < 0.75, second_quality=second)
    if family == "under-exposure":
        return exposure(image, _log_uniform(rng, 0.08, 0.7))
    if family == "over-exposure":
        return exposure(image, _log_uniform(rng, 1.4, 6.0))
    if family == "low contrast":
        return low_contrast(image, rng.uniform(0.15, 0.8), veil=rng.choice([0.0, rng.uniform(0, 0.3)]))
    raise ValueError(family)


def random_degradation(family, image, rng):
    if family in ("blur + noise", "motion + noise"):
        first = "gaussian blur" if family == "blur + noise" else "motion blur"
        return random_single("noise", random_single(first, image, rng), rng)
    if family == "dark + noise":
        return random_single("noise", random_single("under-exposure", image, rng), rng)
    if family == "blur + jpeg":
        return random_single("jpeg", random_single("gaussian blur", image, rng), rng)
    if family == "noise + jpeg":
        return random_single("jpeg", random_single("noise", image, rng), rng)
    return random_single(family, image, rng)


# The evaluation's fixed levels, mildest first, applied at the photograph's own size.
EVALUATION_LEVELS = {
    "gaussian blur": (1.0, 2.5, 5.0),
    "motion blur": (9, 19, 37),
    "noise": (8, 20, 45),
    "jpeg": (30, 12, 4),
    "under-exposure": (0.5, 0.3, 0.15),
    "over-exposure": (1.8, 2.8, 4.5),
    "low contrast": (0.6, 0.4, 0.2),
}


def evaluation_degradation(family, level, image, rng):
    if family == "gaussian blur":
        return gaussian_blur(image, level)
    if family == "motion blur":
        return motion_blur(image, level, rng.uniform(0, 180))
    if family == "noise":
        return sensor_noise(image, level, rng, kind="gaussian", chroma=0.5)
    if family == "jpeg":
        return jpeg(image, level)
    if family in ("under-exposure", "over-exposure"):
        return exposure(image, level)
    if family == "low contrast":
        return low_contrast(image, level)
    raise ValueError(family)
