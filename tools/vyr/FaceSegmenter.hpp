#pragma once

#include <cstddef>
#include <string>

#include <vyr/algorithms/misc/ImageWrapper.hpp>

#include "FaceDetector.hpp"

namespace vyr::host {

/// Adds a face region, in coordinates relative to the image, for every frontal face found.
/// Used by one thread at a time, like its detector.
class FaceSegmenter {
 public:
  FaceSegmenter(std::string name, const std::string& cascadeFile);

  /// The number of faces added.
  std::size_t segment(algorithms::misc::ImageWrapper& image);

 private:
  std::string name;
  FaceDetector detector;
};

}  // namespace vyr::host
