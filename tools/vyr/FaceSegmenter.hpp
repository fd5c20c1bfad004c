#pragma once

#include <string>
#include <vector>

#include <vyr/algorithms/misc/ImageWrapper.hpp>

#include "FaceDetector.hpp"

namespace vyr::host {

/// Adds a face region, in coordinates relative to the image, for every frontal face found.
/// Used by one thread at a time, like its detector.
class FaceSegmenter {
 public:
  FaceSegmenter(std::string name, const std::string& cascadeFile);

  /// The boxes of the faces added, relative to the image size.
  std::vector<cv::Rect2f> segment(algorithms::misc::ImageWrapper& image);

 private:
  std::string name;
  FaceDetector detector;
};

}  // namespace vyr::host
