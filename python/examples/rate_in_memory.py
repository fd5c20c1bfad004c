"""Rates images already in memory: a PIL image, its pixels as an RGB NumPy array, and the same
pixels in OpenCV's BGR order: python rate_in_memory.py photo.jpg"""

import sys

import numpy as np
from PIL import Image

import vyr

rater = vyr.Rater(jobs=2)
with Image.open(sys.argv[1]) as opened:
    photograph = opened.convert("RGB")
rgb = np.asarray(photograph)  # what PIL, imageio and scikit-image give: RGB
bgr = np.ascontiguousarray(rgb[..., ::-1])  # what cv2.imread gives: BGR
for rating in (rater.rate(photograph), rater.rate(rgb), rater.rate(bgr, channel_order="BGR")):
    print(f"{rating.score:.3f}", [tag.name for tag in rating.tags])
