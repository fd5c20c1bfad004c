#pragma once

#include <memory>
#include <string>
#include <vector>

#include <vyr/algorithms/misc/ImageWrapper.hpp>

#include "EyeOpennessMeter.hpp"
#include "FaceDetector.hpp"
#include "rating/FileRating.hpp"

namespace vyr::host {

/// Adds a face region, in coordinates relative to the image, for every face its detector
/// finds, and measures the eyes of each when it has an eye meter. Used by one thread at a
/// time, like its detector.
class FaceSegmenter {
 public:
  /// With an eye meter (which must outlive the segmenter), a face the detector is not sure of
  /// is kept only when the face mesh network sees a face in it too: on photographs without
  /// people the detector's false faces score below SURE_CONFIDENCE and the mesh sees none.
  FaceSegmenter(std::string name, std::unique_ptr<FaceDetector> detector,
                const EyeOpennessMeter* eyes);

  /// The faces added, in the detector's order; none without a detector. The detector searches `searchImage`, the wrapped
  /// image or a copy of it resized with its aspect ratio kept (relative boxes are the same on
  /// both); the eyes are measured on the wrapped image itself, which has the detail.
  std::vector<FaceReport> segment(algorithms::misc::ImageWrapper& image,
                                  const cv::Mat& searchImage);

  static constexpr float SURE_CONFIDENCE = 0.8F;

 private:
  std::string name;
  std::unique_ptr<FaceDetector> detector;
  const EyeOpennessMeter* eyes;
};

}  // namespace vyr::host
