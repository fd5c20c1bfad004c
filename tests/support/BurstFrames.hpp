#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace vyr::test {

/// How one frame of a made-up burst differs from the photograph it is made of, as frames of a
/// real burst differ: the framing moved, the exposure changed, the camera shaken.
struct FrameChange {
  std::string name;
  /// The part of each side cut off, split between the two sides unevenly, so that the frame
  /// both shifts and zooms.
  double crop = 0.0;
  /// The factor on every pixel value.
  double exposure = 1.0;
  /// The blur's standard deviation, as a part of the frame's width.
  double blur = 0.0;
  /// Whether a photographer keeps this frame rather than the others: sharp and well exposed.
  bool keeper = false;
};

/// The frames of one burst: the photograph itself, two slight reframings (all three kept), a
/// darker and a brighter frame and two shaken ones.
const std::vector<FrameChange>& burstChanges();

/// The frame of `photograph` changed by `change`, at the photograph's size.
cv::Mat changedFrame(const cv::Mat& photograph, const FrameChange& change);

/// Writes `image` as a JPEG file whose EXIF data says it was taken at `dateTime`
/// ("YYYY:MM:DD HH:MM:SS") and `subSeconds` (the digits of the fraction of a second).
void writeJpegTakenAt(const std::filesystem::path& file, const cv::Mat& image,
                      const std::string& dateTime, const std::string& subSeconds = "");

}  // namespace vyr::test
