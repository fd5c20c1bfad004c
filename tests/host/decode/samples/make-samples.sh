#!/usr/bin/env bash
# Writes the decoder's format samples: one real photograph (fruits.jpg of Debian's opencv-doc,
# BSD licence) brought to 240 x 180 and saved by the real encoders and colour tools in each
# format and profile the host reads. The decoder's tests compare each with reference.png.
# Needs python3-pil, python3-numpy, python3-tifffile, liblcms2-utils (jpgicc, tificc), libheif-examples (heif-enc) and
# icc-profiles-free and colord-data (the profiles), liblcms2-dev and a C compiler (Display P3,
# which no package ships, made from its published primaries). Run from anywhere; writes beside
# itself.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
photograph=/usr/share/doc/opencv-doc/examples/data/fruits.jpg
adobe=/usr/share/color/icc/colord/AdobeRGB1998.icc
prophoto=/usr/share/color/icc/colord/ProPhotoRGB.icc
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

/usr/bin/python3 - "$photograph" "$here" "$work" "$adobe" <<'PYTHON'
import sys
from PIL import Image, ImageCms
photograph, here, work, adobe = sys.argv[1:]
image = Image.open(photograph).convert("RGB").resize((240, 180), Image.LANCZOS)
image.save(f"{here}/reference.png")
image.save(f"{work}/reference.tif")
image.save(f"{work}/reference.jpg", quality=100, subsampling=0)
# Adobe RGB (1998) in a PNG's iCCP chunk, converted by LittleCMS through Pillow.
srgb = ImageCms.createProfile("sRGB")
to_adobe = ImageCms.buildTransform(srgb, adobe, "RGB", "RGB",
                                   renderingIntent=ImageCms.Intent.RELATIVE_COLORIMETRIC)
with open(adobe, "rb") as profile:
    ImageCms.applyTransform(image, to_adobe).save(f"{here}/adobe-rgb.png",
                                                  icc_profile=profile.read())
# A CMYK JPEG as Pillow writes one: Adobe's inverted inks, no profile.
image.convert("CMYK").save(f"{here}/cmyk.jpg", quality=95)
PYTHON

# Display P3: the DCI-P3 primaries with the D65 white point and the sRGB tone curve.
cat >"$work/p3.c" <<'C'
#include <lcms2.h>
int main(int argc, char** argv) {
  (void)argc;
  const cmsCIExyY white = {0.3127, 0.3290, 1.0};
  const cmsCIExyYTRIPLE primaries = {{0.680, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}};
  const double srgbCurve[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
  cmsToneCurve* curve = cmsBuildParametricToneCurve(NULL, 4, srgbCurve);
  cmsToneCurve* curves[3] = {curve, curve, curve};
  cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
  cmsMLU* description = cmsMLUalloc(NULL, 1);
  cmsMLUsetASCII(description, "en", "US", "Display P3");
  cmsWriteTag(profile, cmsSigProfileDescriptionTag, description);
  return cmsSaveProfileToFile(profile, argv[1]) ? 0 : 1;
}
C
cc -o "$work/p3" "$work/p3.c" -llcms2
"$work/p3" "$work/display-p3.icc"
tificc -o"$work/display-p3.icc" -e "$work/reference.tif" "$here/display-p3.tif"

jpgicc -q95 -o"$adobe" -e "$work/reference.jpg" "$here/adobe-rgb.jpg"
tificc -w16 -o"$prophoto" -e "$work/reference.tif" "$here/prophoto-16-bit.tif"
# A DNG file of the photograph as a camera would have recorded it, written with tifffile
# (python3-tifffile): an RGGB mosaic of its linear light, with an uncompressed preview.
/usr/bin/python3 - "$here/reference.png" "$here/photograph.dng" <<'PYTHON'
import sys
import numpy as np
import tifffile
from PIL import Image
reference, output = sys.argv[1:3]
# The scene as the sensor saw it: the photograph turned a quarter counterclockwise (the camera
# held upright), in linear light.
scene = Image.open(reference).convert("RGB").transpose(Image.ROTATE_90)
encoded = np.asarray(scene, dtype=np.float64) / 255.0
linear = np.where(encoded <= 0.04045, encoded / 12.92, ((encoded + 0.055) / 1.055) ** 2.4)
# An RGGB mosaic: each site keeps one of its pixel's channels.
mosaic = np.empty(linear.shape[:2], dtype=np.float64)
mosaic[0::2, 0::2] = linear[0::2, 0::2, 0]
mosaic[0::2, 1::2] = linear[0::2, 1::2, 1]
mosaic[1::2, 0::2] = linear[1::2, 0::2, 1]
mosaic[1::2, 1::2] = linear[1::2, 1::2, 2]
sensor = np.round(mosaic * 65535).astype(np.uint16)
# The camera's colours are linear sRGB: its matrix from XYZ is the inverse of sRGB's to XYZ.
srgb_to_xyz = np.array([[0.4124, 0.3576, 0.1805], [0.2126, 0.7152, 0.0722], [0.0193, 0.1192, 0.9505]])
colour_matrix = np.linalg.inv(srgb_to_xyz)
def srationals(values):
    flat = []
    for value in values:
        flat += [int(round(value * 10000)), 10000]
    return flat
# The preview, as DNG converters store it: smaller, uncompressed, turned as the sensor data.
preview = np.asarray(Image.open(reference).convert("RGB").resize((160, 120), Image.LANCZOS)
                     .transpose(Image.ROTATE_90))
with tifffile.TiffWriter(output) as dng:
    dng.write(preview, photometric="rgb", subfiletype=1, subifds=1, extratags=[
        (274, 3, 1, 6, True),                       # Orientation: turn a quarter clockwise
        (271, 2, 0, "vyr", True),                    # Make
        (272, 2, 0, "sample camera", True),          # Model
        (50706, 1, 4, (1, 4, 0, 0), True),           # DNGVersion
        (50707, 1, 4, (1, 1, 0, 0), True),           # DNGBackwardVersion
        (50708, 2, 0, "vyr sample camera", True),    # UniqueCameraModel
        (50721, 10, 9, srationals(colour_matrix.flatten()), True),  # ColorMatrix1
        (50778, 3, 1, 21, True),                     # CalibrationIlluminant1: D65
        (50728, 5, 3, (1, 1, 1, 1, 1, 1), True),     # AsShotNeutral
    ])
    dng.write(sensor, photometric=32803, subfiletype=0, extratags=[
        (33421, 3, 2, (2, 2), True),                 # CFARepeatPatternDim
        (33422, 1, 4, (0, 1, 1, 2), True),           # CFAPattern: RGGB
        (50717, 4, 1, 65535, True),                  # WhiteLevel
    ])
PYTHON

heif-enc -q 95 -p chroma=444 -o "$here/photograph.heic" "$here/reference.png"
heif-enc -q 95 -p chroma=444 -o "$here/photograph.avif" "$here/reference.png"
