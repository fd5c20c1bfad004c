#pragma once

#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/objdetect.hpp>

namespace vyr::host {

/// Finds frontal faces with a Haar cascade on a reduced grey copy of the image. A detector is
/// used by one thread at a time: the cascade keeps working buffers between calls.
class FaceDetector {
 public:
  /// The longer side of the copy the cascade runs on, which sets the cost of a search: the
  /// smallest face found is about a sixteenth of the longer side, and smaller faces matter
  /// little to where the rating's crop is placed.
  static constexpr int REDUCED_LONGER_SIDE = 400;

  /// Loads the cascade file; throws std::runtime_error naming it when it cannot be loaded.
  explicit FaceDetector(const std::string& cascadeFile);
  // A copy would share the cascade's working buffers with the original.
  FaceDetector(const FaceDetector&) = delete;
  FaceDetector& operator=(const FaceDetector&) = delete;

  /// The face boxes relative to the image size (x and width as fractions of the width, y and
  /// height of the height), in the order the cascade reports them.
  std::vector<cv::Rect2f> detect(const cv::Mat& image);

 private:
  cv::CascadeClassifier cascade;
};

}  // namespace vyr::host
