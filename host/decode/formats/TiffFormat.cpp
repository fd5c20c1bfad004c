// TIFF files, decoded by OpenCV's codecs; their EXIF orientation and ICC profile are read here.
// OpenCV's TIFF decoder applies the orientation to 8-bit files (libtiff's RGBA reading does) and
// not to 16-bit ones, so it is handed the file with the orientation cleared and every layout is
// turned here.
#include "ImageCodecs.hpp"
#include "decode/ImageFormats.hpp"
#include "decode/ImageMetadata.hpp"

namespace vyr::host {

namespace {

bool hasTiffSignature(const std::vector<std::uint8_t>& bytes) {
  return isTiffOrder(bytes.data(), bytes.size());
}

DecodedImage decodeTiffFile(const std::vector<std::uint8_t>& bytes,
                            const std::optional<cv::Size>& /*leastSize*/) {
  if (const auto declared = tiffImageSize(bytes.data(), bytes.size())) {
    requireDecodableSize(*declared);
  }
  const int orientation = orientationOfExif(bytes.data(), bytes.size());
  const cv::Mat stored =
      decodeWithImageCodecs(orientation == 1 ? bytes : withoutOrientation(bytes));
  return {upright(stored, orientation), tiffColourProfile(bytes.data(), bytes.size()), {}};
}

std::uint64_t tiffWorkingSet(const std::vector<std::uint8_t>& bytes,
                             const std::optional<cv::Size>& /*leastSize*/) {
  return wholeDecodingWorkingSet(tiffImageSize(bytes.data(), bytes.size()));
}

}  // namespace

ImageFormat tiffFormat() {
  return {"TIFF", {".tif", ".tiff"}, &hasTiffSignature, &decodeTiffFile, &tiffWorkingSet};
}

}  // namespace vyr::host
