#pragma once

// What the builder learns from: degraded copies of photographs in three views, each with the
// network's features, its similarity to its photograph, and what it is compared with.

#include <cstddef>
#include <string>
#include <vector>

#include "Evaluation.hpp"

namespace vyr::tools::quality_model {

// The landscape input; the portrait network is the same files reshaped to the transpose.
constexpr int INPUT_WIDTH = 384;
constexpr int INPUT_HEIGHT = 256;
// The detail network's input: a square window of the photograph at the resolution the host
// decodes it at, where the photograph has most detail.
constexpr int DETAIL_SIDE = 256;

// How a copy was degraded: at the cover size of the network input (each level then is the same
// step at the input for every photograph), at the photograph's own size (as real defects happen,
// JPEG at file size), or at a random scale between the two (training only).
enum class View { COVER, OWN_SIZE, RANDOM_SCALE };

/// The causes (positions in reportedCauses()) each degradation family carries; none for a
/// pristine photograph (family "").
std::vector<std::size_t> causesOf(const std::string& family);

// The network's score is on the scale 1 - (1 - t)^SCALE_EXPONENT of the multi-scale SSIM t:
// the copies a viewer can hardly tell from their photograph, crowded between 0.98 and 1 in t,
// spread over 0.62 to 1, so that a printed score with three decimals still orders the best
// photographs of a library instead of printing most of them as 1.000.
constexpr double SCALE_EXPONENT = 0.25;

/// A target (multi-scale SSIM) on the score's scale.
double onScoreScale(double target);

// The strength of a copy's causes: the square root of how much of the similarity to its
// pristine photograph the degradation took (0.1 for a similarity of 0.99, 0.32 for 0.9, 0.71
// for 0.5), so that a degradation too slight to see at the network input (a mild blur of a large
// photograph) counts as barely there.
double causeStrength(double target);

struct Sample {
  std::size_t photograph;
  View view;
  std::string family;
  int level;
  bool heldOut;
  double target;
  std::vector<float> features;
  double brisque;
  double landed;
  // The detail view: the features and the target of the copy's detail window.
  std::vector<float> detailFeatures;
  double detailTarget;
};

// A prepared image kept to check the written network against the head it was built from.
struct CheckImage {
  std::vector<float> planarBgr;
  std::vector<float> features;
};

/// The copies of one photograph in one view: the series whose order the ranking loss and the
/// pair order look at. Views are never compared with each other.
std::size_t seriesOf(const Sample& sample);

/// The sample scored `score`, with its target on the score's scale. The landed network scores on
/// the target's own scale, which lowers its Pearson correlation here but not its order.
ScoredImage scoredOf(const Sample& sample, double score);

}  // namespace vyr::tools::quality_model
