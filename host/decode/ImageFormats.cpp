#include "ImageFormats.hpp"

#include "ImageCodecs.hpp"

#include <algorithm>
#include <stdexcept>

namespace vyr::host {

// The formats, each defined in its own file.
ImageFormat jpegFormat();
ImageFormat pngFormat();
ImageFormat tiffFormat();
ImageFormat webpFormat();

namespace {

// The registry: one row per format, tried in this order. No two signatures overlap, so the
// order only puts the most common format first.
const std::vector<ImageFormat>& imageFormats() {
  static const std::vector<ImageFormat> formats = {
      jpegFormat(),
      pngFormat(),
      tiffFormat(),
      webpFormat(),
  };
  return formats;
}

// Other formats are read by OpenCV from files named on their own; their headers are not read
// here, so their working set is unknown.
std::uint64_t unknownWorkingSet(const std::vector<std::uint8_t>& /*bytes*/,
                                const std::optional<cv::Size>& /*leastSize*/) {
  return 0;
}

bool anyBytes(const std::vector<std::uint8_t>& /*bytes*/) { return true; }

cv::Mat decodeOtherFormat(const std::vector<std::uint8_t>& bytes,
                          const std::optional<cv::Size>& /*leastSize*/) {
  return decodeWithImageCodecs(bytes);
}

const ImageFormat& otherFormats() {
  static const ImageFormat other{"other", {}, &anyBytes, &decodeOtherFormat, &unknownWorkingSet};
  return other;
}

}  // namespace

const ImageFormat& imageFormatOf(const std::vector<std::uint8_t>& bytes) {
  const auto& formats = imageFormats();
  const auto format = std::find_if(formats.begin(), formats.end(), [&bytes](const auto& format) {
    return format.hasSignature(bytes);
  });
  return format != formats.end() ? *format : otherFormats();
}

bool isImageFormatExtension(const std::string& extension) {
  const auto& formats = imageFormats();
  return std::any_of(formats.begin(), formats.end(), [&extension](const auto& format) {
    return std::find(format.extensions.begin(), format.extensions.end(), extension) !=
           format.extensions.end();
  });
}

std::optional<cv::Size> declaredSize(std::uint64_t width, std::uint64_t height) {
  constexpr std::uint64_t LARGEST_SIDE = 1U << 30U;
  if (width == 0 || height == 0 || width > LARGEST_SIDE || height > LARGEST_SIDE) {
    return std::nullopt;
  }
  return cv::Size(static_cast<int>(width), static_cast<int>(height));
}

std::uint64_t wholeDecodingWorkingSet(const std::optional<cv::Size>& size) {
  constexpr std::uint64_t DECODED_BYTES_PER_PIXEL = 8;
  constexpr std::uint64_t EIGHT_BIT_BYTES_PER_PIXEL = 3;
  return size ? (DECODED_BYTES_PER_PIXEL + EIGHT_BIT_BYTES_PER_PIXEL) * pixelCount(*size) : 0;
}

void requireDecodableSize(const cv::Size& size) {
  if (static_cast<std::uint64_t>(size.width) * static_cast<std::uint64_t>(size.height) >
      MAXIMUM_DECODED_PIXELS) {
    throw std::runtime_error("declares " + std::to_string(size.width) + " x " +
                             std::to_string(size.height) + " pixels, more than the " +
                             std::to_string(MAXIMUM_DECODED_PIXELS) + " that are decoded");
  }
}

}  // namespace vyr::host
