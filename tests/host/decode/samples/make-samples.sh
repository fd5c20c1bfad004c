#!/usr/bin/env bash
# Writes the decoder's format samples: one real photograph (fruits.jpg of Debian's opencv-doc,
# BSD licence) brought to 240 x 180 and saved by the real encoders and colour tools in each
# format and profile the host reads. The decoder's tests compare each with reference.png.
# Needs python3-pil, liblcms2-utils (jpgicc, tificc), libheif-examples (heif-enc) and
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
heif-enc -q 95 -p chroma=444 -o "$here/photograph.heic" "$here/reference.png"
heif-enc -q 95 -p chroma=444 -o "$here/photograph.avif" "$here/reference.png"
