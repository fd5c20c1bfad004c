#pragma once

#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/objdetect.hpp>

#include "FaceDetector.hpp"

namespace vyr::host {

/// Finds frontal faces with OpenCV's Haar cascade on a reduced grey copy of the image. A detector
/// is used by one thread at a time: the cascade keeps working buffers between calls.
class HaarFaceDetector : public FaceDetector {
 public:
  /// The longer side of the copy the cascade runs on, which sets the cost of a search: the
  /// smallest face found is about a sixteenth of the longer side, and smaller faces matter
  /// little to where the rating's crop is placed.
  static constexpr int REDUCED_LONGER_SIDE = 400;

  /// Loads the cascade file; throws std::runtime_error naming it when it cannot be loaded.
  explicit HaarFaceDetector(const std::string& cascadeFile);
  // A copy would share the cascade's working buffers with the original.
  HaarFaceDetector(const HaarFaceDetector&) = delete;
  HaarFaceDetector& operator=(const HaarFaceDetector&) = delete;

  /// The face boxes in the order the cascade reports them, without eyes or confidence.
  std::vector<DetectedFace> detect(const cv::Mat& image) override;

 private:
  cv::CascadeClassifier cascade;
};

}  // namespace vyr::host
