#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <vyr/algorithms/tagging/AnnotationResult.hpp>

namespace vyr::host {

/// The rating of one image: the network's score, the tags with their scores (the tagger's,
/// then the host's low or high quality tag) and how many faces were found.
struct Rating {
  float score = 0.0F;
  std::vector<algorithms::tagging::AnnotationResult> tags;
  std::size_t faceCount = 0;
};

/// What became of one input file: a rating, or the reason there is none.
struct FileRating {
  std::filesystem::path path;
  std::optional<Rating> rating;
  std::string error;
};

}  // namespace vyr::host
