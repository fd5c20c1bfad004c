// JPEG files, decoded by the host's own libjpeg decoder (JpegDecoder.hpp) after their markers
// were checked (JpegLayout.hpp).
#include "JpegDecoder.hpp"
#include "JpegLayout.hpp"
#include "decode/ImageFormats.hpp"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace vyr::host {

namespace {

// The reductions the JPEG decoder makes while decoding, strongest first.
constexpr std::array<int, 3> REDUCTIONS = {8, 4, 2};

// The start-of-image marker and the prefix of the marker after it.
bool hasJpegSignature(const std::vector<std::uint8_t>& bytes) {
  return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

// The decoder scales a frame down to ceil(side / denominator); the strongest reduction whose
// result still covers the least size in either orientation wins.
int reductionFor(const cv::Size& frame, const std::optional<cv::Size>& leastSize) {
  if (!leastSize || frame.empty()) {
    return 1;
  }
  const int leastLonger = std::max(leastSize->width, leastSize->height);
  const int leastShorter = std::min(leastSize->width, leastSize->height);
  for (const int denominator : REDUCTIONS) {
    const int width = (frame.width + denominator - 1) / denominator;
    const int height = (frame.height + denominator - 1) / denominator;
    if (std::max(width, height) >= leastLonger && std::min(width, height) >= leastShorter) {
      return denominator;
    }
  }
  return 1;
}

DecodedImage decodeJpegFile(const std::vector<std::uint8_t>& bytes,
                            const std::optional<cv::Size>& leastSize) {
  const JpegLayout layout = readJpegLayout(bytes);
  // A cut-off file is refused before any decoding work.
  if (!layout.complete) {
    throw std::runtime_error("is a truncated or damaged JPEG file");
  }
  // JPEG files are decoded here rather than by OpenCV, whose decoder only prints a warning
  // for corrupt data and fills the picture with guessed pixels; only the JPEG decoder
  // reduces while decoding, OpenCV would decode other formats whole and shrink them after.
  const int reduction = reductionFor(layout.frameSize, leastSize);
  requireDecodableSize({(layout.frameSize.width + reduction - 1) / reduction,
                        (layout.frameSize.height + reduction - 1) / reduction});
  return decodeJpeg(bytes, reduction, MAXIMUM_DECODED_PIXELS);
}

// The reduced 8-bit image, and for a progressive frame the coefficients that its decoder keeps:
// 2 bytes for each of up to three full-size components, whatever the reduction.
std::uint64_t jpegWorkingSet(const std::vector<std::uint8_t>& bytes,
                             const std::optional<cv::Size>& leastSize) {
  const JpegLayout layout = readJpegLayout(bytes);
  const int reduction = reductionFor(layout.frameSize, leastSize);
  const cv::Size reduced((layout.frameSize.width + reduction - 1) / reduction,
                         (layout.frameSize.height + reduction - 1) / reduction);
  constexpr std::uint64_t EIGHT_BIT_BYTES_PER_PIXEL = 3;
  constexpr std::uint64_t COEFFICIENT_BYTES_PER_PIXEL = 6;
  return EIGHT_BIT_BYTES_PER_PIXEL * pixelCount(reduced) +
         (layout.progressive ? COEFFICIENT_BYTES_PER_PIXEL * pixelCount(layout.frameSize) : 0);
}

}  // namespace

ImageFormat jpegFormat() {
  return {"JPEG", {".jpg", ".jpeg", ".jpe"}, &hasJpegSignature, &decodeJpegFile, &jpegWorkingSet};
}

}  // namespace vyr::host
