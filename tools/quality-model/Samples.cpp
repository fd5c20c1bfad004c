/*
 * Maps degraded samples to the causes, score scale and series that fitting and scoring work with.
 */
#include "Samples.hpp"

#include <algorithm>
#include <cmath>
#include <map>

namespace vyr::tools::quality_model {

// Indices follow reportedCauses. An empty family means pristine; an unknown one throws
// std::out_of_range.
std::vector<std::size_t> causesOf(const std::string& family) {
  static const std::map<std::string, std::vector<std::size_t>> causes = {
      {"gaussian blur", {0}}, {"motion blur", {0}},     {"gaussian noise", {1}},
      {"jpeg", {2}},          {"under-exposure", {3}},  {"over-exposure", {4}},
      {"contrast loss", {5}}, {"blur + noise", {0, 1}}, {"dark + noise", {3, 1}},
      {"blur + jpeg", {0, 2}}};
  return family.empty() ? std::vector<std::size_t>{} : causes.at(family);
}

// The clamp keeps pow from a negative base.
double onScoreScale(double target) {
  return 1.0 - std::pow(std::clamp(1.0 - target, 0.0, 1.0), SCALE_EXPONENT);
}

// A target of 0.75 gives 0.5.
double causeStrength(double target) { return std::sqrt(std::clamp(1.0 - target, 0.0, 1.0)); }

// Unique while view values stay within 0 to 2: photograph 2, view 1 gives 7.
std::size_t seriesOf(const Sample& sample) {
  return 3 * sample.photograph + static_cast<std::size_t>(sample.view);
}

ScoredImage scoredOf(const Sample& sample, double score) {
  return {seriesOf(sample), sample.family, sample.level, onScoreScale(sample.target), score,
          sample.brisque,   sample.landed};
}

}  // namespace vyr::tools::quality_model
