#pragma once

#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

namespace vyr::host {

/// What the markers of a JPEG file tell before its pixels are decoded.
struct JpegLayout {
  /// The frame's width and height as stored, before any EXIF turn; empty when the file has
  /// no frame header before its first scan or declares its height only after it.
  cv::Size frameSize;
  /// Whether the end-of-image marker follows the first scan, as in every complete file.
  bool complete = false;
  /// Whether the frame is progressive: its decoder keeps every coefficient of the whole frame.
  bool progressive = false;
};

/// Walks the marker segments of a JPEG file up to its first scan and looks for the end of the
/// image after it.
JpegLayout readJpegLayout(const std::vector<std::uint8_t>& bytes);

}  // namespace vyr::host
