#pragma once

#include <vector>

#include "QualityNetworkGraph.hpp"

namespace vyr::tools::quality_model {

/// Settings of the head's training by plain full-batch gradient descent.
struct HeadTraining {
  std::size_t hiddenCount = 8;
  std::size_t iterations = 20000;
  double learningRate = 0.5;
  double weightDecay = 1e-4;
  double rankingWeight = 0.0;
  unsigned seed = 9;
  /// Number of heads fitted from the seeds `seed`, `seed + 1`, ... and merged into one whose
  /// logit is the mean of theirs, which evens out how the result depends on the starting point.
  std::size_t seedCount = 1;
  /// The sigmoid is fitted to 1 - (1 - target)^targetExponent. An exponent under 1 spreads the
  /// targets of the mild degradations, crowded just under 1, so that the squared error weighs
  /// their order like that of the strong ones; the head's score exponent undoes the spread.
  double targetExponent = 1.0;
};

/// Fits the head to `targets` in [0, 1] (one per row of `features`) by minimising the mean
/// squared error of the sigmoid output against the spread targets, a ranking loss between rows of
/// one group (the copies of one photograph) and weight decay; with several seeds, the heads are
/// merged side by side into one hidden layer. Deterministic: fixed seeds, fixed order of sums.
QualityHead fitHead(const std::vector<std::vector<float>>& features,
                    const std::vector<double>& targets, const std::vector<std::size_t>& groups,
                    const HeadTraining& training);

/// The score the head gives one feature vector, computed like the network does.
double applyHead(const QualityHead& head, const std::vector<float>& features);

}  // namespace vyr::tools::quality_model
