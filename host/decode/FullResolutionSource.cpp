#include "FullResolutionSource.hpp"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "ImageFormats.hpp"
#include "formats/JpegDecoder.hpp"
#include "formats/JpegLayout.hpp"

namespace vyr::host {

namespace {

bool isJpeg(const std::vector<std::uint8_t>& bytes, const std::filesystem::path& name) {
  return imageFormatOf(bytes, name).name == "JPEG";
}

// A window, its conversion to colour and the copy handed to a network, at 3 bytes a pixel.
constexpr std::uint64_t WINDOW_BYTES_PER_PIXEL = 9;
// The decoder's rows at full width: an iMCU row of up to 16 lines in each of up to four
// components, its upsampled context, and the row handed out.
constexpr std::uint64_t DECODER_ROW_BYTES_PER_COLUMN = 4 * 16 * 3 + 4;

}  // namespace

FullResolutionSource::FullResolutionSource(cv::Mat decoded)
    : decoded(std::move(decoded)), fullSize(this->decoded.size()) {}

FullResolutionSource::FullResolutionSource(const std::vector<std::uint8_t>& jpegBytes,
                                           cv::Size fullSize)
    : jpegBytes(&jpegBytes), fullSize(fullSize) {}

FullResolutionSource FullResolutionSource::of(const std::vector<std::uint8_t>& bytes,
                                              const std::filesystem::path& name,
                                              const cv::Mat& decoded) {
  if (isJpeg(bytes, name)) {
    const cv::Size full = uprightJpegSize(bytes);
    if (full != decoded.size()) {
      return FullResolutionSource(bytes, full);
    }
  }
  return FullResolutionSource(decoded);
}

std::vector<cv::Mat> FullResolutionSource::cut(const std::vector<cv::Rect>& windows) const {
  if (jpegBytes != nullptr) {
    return decodeJpegWindows(*jpegBytes, windows);
  }
  const cv::Rect whole({0, 0}, fullSize);
  std::vector<cv::Mat> pixels;
  for (const cv::Rect& window : windows) {
    if (window.empty() || (window & whole) != window) {
      throw std::invalid_argument("a window to cut lies outside the image");
    }
    pixels.push_back(decoded(window).clone());
  }
  return pixels;
}

std::uint64_t windowCuttingFootprint(const std::vector<std::uint8_t>& bytes,
                                     const std::filesystem::path& name, cv::Size window,
                                     int windowCount) {
  std::uint64_t footprint = WINDOW_BYTES_PER_PIXEL * static_cast<std::uint64_t>(window.area()) *
                            static_cast<std::uint64_t>(std::max(windowCount, 0));
  if (isJpeg(bytes, name)) {
    // A progressive frame's coefficients are counted in decodingFootprint already: the reduced
    // decode has freed them before the windows are decoded.
    footprint += DECODER_ROW_BYTES_PER_COLUMN *
                 static_cast<std::uint64_t>(readJpegLayout(bytes).frameSize.width);
  }
  return footprint;
}

}  // namespace vyr::host
