#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <vyr/algorithms/tagging/AnnotationResult.hpp>

namespace vyr::host {

/// The rating of one image: the network's score, the tags with their scores (the tagger's,
/// then the host's low or high quality tag) and how many faces were found. Where the image was
/// rated in this run, also the faces' boxes and the part of the image that the network saw,
/// both relative to the image (x and width as fractions of its width, y and height of its
/// height); a rating read back from elsewhere may lack them.
struct Rating {
  float score = 0.0F;
  std::vector<algorithms::tagging::AnnotationResult> tags;
  std::size_t faceCount = 0;
  std::vector<cv::Rect2f> faces;
  std::optional<cv::Rect2f> networkWindow;
};

/// What became of one input file: a rating, or the reason there is none.
struct FileRating {
  std::filesystem::path path;
  std::optional<Rating> rating;
  std::string error;
};

}  // namespace vyr::host
