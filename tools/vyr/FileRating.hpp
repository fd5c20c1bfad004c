#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <vyr/algorithms/tagging/AnnotationResult.hpp>

namespace vyr::host {

/// The strength in [0, 1] the network gives one cause of low quality.
struct CauseStrength {
  std::string name;
  float strength = 0.0F;
};

/// The rating of one image: the network's score, the tags with their scores (the tagger's,
/// then the host's low or high quality tag and its cause tags), how many faces were found and
/// the strength of each cause, in the configuration's order (empty when it names no causes).
struct Rating {
  float score = 0.0F;
  std::vector<algorithms::tagging::AnnotationResult> tags;
  std::size_t faceCount = 0;
  std::vector<CauseStrength> causes;
};

/// What became of one input file: a rating, or the reason there is none.
struct FileRating {
  std::filesystem::path path;
  std::optional<Rating> rating;
  std::string error;
};

}  // namespace vyr::host
