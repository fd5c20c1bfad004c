#pragma once

#include <memory>
#include <string>
#include <vector>

#include <vyr/algorithms/misc/ImageWrapper.hpp>

#include "EyeOpennessMeter.hpp"
#include "FaceDetector.hpp"
#include "FileRating.hpp"

namespace vyr::host {

/// Adds a face region, in coordinates relative to the image, for every face its detector
/// finds, and measures the eyes of each when it has an eye meter. Used by one thread at a
/// time, like its detector.
class FaceSegmenter {
 public:
  /// `eyes` may be null (no eyes measured); it must outlive the segmenter.
  FaceSegmenter(std::string name, std::unique_ptr<FaceDetector> detector,
                const EyeOpennessMeter* eyes);

  /// The faces added, in the detector's order.
  std::vector<FaceReport> segment(algorithms::misc::ImageWrapper& image);

 private:
  std::string name;
  std::unique_ptr<FaceDetector> detector;
  const EyeOpennessMeter* eyes;
};

}  // namespace vyr::host
