#pragma once

#include <optional>
#include <vector>

#include <opencv2/core.hpp>

namespace vyr::host {

/// One face found in an image. Positions are relative to the image size (x and widths as
/// fractions of the width, y and heights of the height).
struct DetectedFace {
  cv::Rect2f box;
  /// How sure the detector is, 0 to 1; 1 for a detector that gives no confidence.
  float confidence = 1.0F;
  /// The centres of the eyes when the detector finds them; "right" is the person's right eye,
  /// seen on the left of the picture.
  std::optional<cv::Point2f> rightEye;
  std::optional<cv::Point2f> leftEye;
};

/// Finds faces in 8-bit BGR or grey images. A detector is used by one thread at a time.
class FaceDetector {
 public:
  virtual ~FaceDetector() = default;
  /// The faces, strongest first for a detector that scores them.
  virtual std::vector<DetectedFace> detect(const cv::Mat& image) = 0;
};

}  // namespace vyr::host
