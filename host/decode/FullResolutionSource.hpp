#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include <opencv2/core.hpp>

namespace vyr::host {

/// Where a detail view takes windows of a photograph at its own resolution. A JPEG file decoded
/// reduced (ImageDecoder.hpp) is decoded again window by window at its full size
/// (decodeJpegWindows); every other file was decoded at its own size already, and its windows
/// are cut from the decoded image (a camera RAW file's as it was decoded).
class FullResolutionSource {
 public:
  /// The windows of an image decoded at its own size.
  explicit FullResolutionSource(cv::Mat decoded);

  /// The source for a file's `bytes` (held by reference: they must outlive the source), named
  /// `name` as for decodeImageFile, of which `decoded` is what decodeImageFile gave.
  static FullResolutionSource of(const std::vector<std::uint8_t>& bytes,
                                 const std::filesystem::path& name, const cv::Mat& decoded);

  /// The upright image's size at full resolution.
  cv::Size size() const { return fullSize; }

  /// The pixels of `windows` (rectangles of the upright full-resolution image, inside it),
  /// upright, 8-bit BGR or grey as decodeImageFile gives them. Throws std::invalid_argument for
  /// a window outside the image and DecodeFailure-like std::runtime_error when the file's data
  /// cannot be decoded.
  std::vector<cv::Mat> cut(const std::vector<cv::Rect>& windows) const;

 private:
  FullResolutionSource(const std::vector<std::uint8_t>& jpegBytes, cv::Size fullSize);

  cv::Mat decoded;
  const std::vector<std::uint8_t>* jpegBytes = nullptr;
  cv::Size fullSize;
};

/// The memory that cutting `windowCount` windows of `window` pixels from a file's `bytes` takes
/// beside what decodingFootprint counted for decoding them reduced: the windows and their
/// copies, and for a JPEG file the decoder's rows at full width.
std::uint64_t windowCuttingFootprint(const std::vector<std::uint8_t>& bytes,
                                     const std::filesystem::path& name, cv::Size window,
                                     int windowCount);

}  // namespace vyr::host
