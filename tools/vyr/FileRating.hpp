#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <vyr/algorithms/tagging/AnnotationResult.hpp>

#include "EyeLandmarks.hpp"

namespace vyr::host {

/// One face found in a rated image: its box relative to the image, the detector's confidence,
/// and, when the eyes were measured, how open they are and whether both count as closed.
struct FaceReport {
  cv::Rect2f box;
  float confidence = 1.0F;
  std::optional<EyeOpenness> eyes;
  std::optional<bool> eyesClosed;
};

/// The rating of one image: the network's score, the tags with their scores (the tagger's,
/// then the host's low or high quality tag and its closed-eyes tag), and the faces found,
/// unless faces are not reported.
struct Rating {
  float score = 0.0F;
  std::vector<algorithms::tagging::AnnotationResult> tags;
  std::optional<std::vector<FaceReport>> faces;
};

/// What became of one input file: a rating, or the reason there is none.
struct FileRating {
  std::filesystem::path path;
  std::optional<Rating> rating;
  std::string error;
};

}  // namespace vyr::host
