// TIFF files, decoded by OpenCV's codecs, which apply their EXIF orientation.
#include "ImageCodecs.hpp"
#include "ImageFormats.hpp"
#include "ImageMetadata.hpp"

namespace vyr::host {

namespace {

bool hasTiffSignature(const std::vector<std::uint8_t>& bytes) {
  return isTiffOrder(bytes.data(), bytes.size());
}

cv::Mat decodeTiffFile(const std::vector<std::uint8_t>& bytes,
                       const std::optional<cv::Size>& /*leastSize*/) {
  // The limit is checked before the codecs allocate pixels. A header without a readable size does
  // not stop here: the codecs then decide.
  if (const auto declared = tiffImageSize(bytes.data(), bytes.size())) {
    requireDecodableSize(*declared);
  }
  return decodeWithImageCodecs(bytes);
}

std::uint64_t tiffWorkingSet(const std::vector<std::uint8_t>& bytes,
                             const std::optional<cv::Size>& /*leastSize*/) {
  // Takes the size from the same tiffImageSize call as decodeTiffFile, so the estimate and the
  // pixel limit rest on the same declared size.
  return wholeDecodingWorkingSet(tiffImageSize(bytes.data(), bytes.size()));
}

}  // namespace

ImageFormat tiffFormat() {
  return {"TIFF", {".tif", ".tiff"}, &hasTiffSignature, &decodeTiffFile, &tiffWorkingSet};
}

}  // namespace vyr::host
