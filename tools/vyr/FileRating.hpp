#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <vyr/algorithms/tagging/AnnotationResult.hpp>

namespace vyr::host {

/// The rating of one image: the network's score, the tags with their scores (the tagger's,
/// then the host's low or high quality tag), the faces found and the part of the image that the
/// network saw. Boxes are relative to the image (x and width as fractions of its width, y and
/// height of its height).
struct Rating {
  float score = 0.0F;
  std::vector<algorithms::tagging::AnnotationResult> tags;
  std::vector<cv::Rect2f> faces;
  cv::Rect2f networkWindow{0.0F, 0.0F, 1.0F, 1.0F};
};

/// What became of one input file: a rating, or the reason there is none.
struct FileRating {
  std::filesystem::path path;
  std::optional<Rating> rating;
  std::string error;
};

}  // namespace vyr::host
