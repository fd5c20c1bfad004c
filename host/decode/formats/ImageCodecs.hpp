#pragma once

#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

namespace vyr::host {

/// OpenCV's image codecs, for the formats the host does not read itself. They live in a module
/// of the host's (ImageCodecsModule.cpp) because OpenCV's codec library brings in close to
/// a hundred libraries (GDAL, GDCM and theirs) that cost about 44 MB and 70 ms at every start,
/// while most libraries hold JPEG files only.
struct ImageCodecs {
  /// Decodes an image file's bytes as stored: no EXIF orientation applied, grey, grey and
  /// alpha, BGR or BGRA, 8- or 16-bit samples. An empty image for bytes that are no image
  /// OpenCV reads; throws cv::Exception for what OpenCV's decoders throw.
  cv::Mat (*decode)(const std::vector<std::uint8_t>& bytes);
  /// Encodes an 8-bit BGR or grey image as a JPEG file of `quality` (0 to 100).
  std::vector<unsigned char> (*encodeJpeg)(const cv::Mat& image, int quality);
};

/// The codecs, from the module on first use. Throws ModuleError when the module cannot be
/// loaded.
const ImageCodecs& imageCodecs();

/// Decodes an image file's bytes with the codecs, as ImageCodecs::decode does, with an alpha
/// channel laid over white (AlphaOverWhite.hpp) and no EXIF orientation applied; throws
/// std::runtime_error with a message fit to follow the path when OpenCV cannot read them.
cv::Mat decodeWithImageCodecs(const std::vector<std::uint8_t>& bytes);

}  // namespace vyr::host

/// The module's one entry point.
extern "C" const vyr::host::ImageCodecs* vyrImageCodecs();
