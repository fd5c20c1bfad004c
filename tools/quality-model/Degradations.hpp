#pragma once

#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace vyr::tools::quality_model {

/// One graded degradation: a family and a level within it (1 is the mildest).
struct Degradation {
  std::string family;
  int level = 0;
  std::string description;
};

/// Every degradation applied to each photograph, family by family, mildest first.
const std::vector<Degradation>& degradations();

/// The names of the families, in the order of `degradations()`.
std::vector<std::string> degradationFamilies();

/// Applies `degradation` to an 8-bit BGR photograph. `seed` fixes the noise, so every run
/// produces the same pixels.
cv::Mat degrade(const cv::Mat& photograph, const Degradation& degradation, unsigned seed);

}  // namespace vyr::tools::quality_model
