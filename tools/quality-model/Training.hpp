#pragma once

// Fitting the heads: the score head's settings chosen by cross-validation over the training
// photographs, the detail network's share of the score, one head per cause.

#include <cstddef>
#include <functional>
#include <map>
#include <vector>

#include "HeadFitting.hpp"
#include "QualityNetworkGraph.hpp"
#include "Samples.hpp"

namespace vyr::tools::quality_model {

// Number of folds of the cross-validation on the training photographs; a fold holds every
// photograph whose position among the training photographs has the same remainder.
constexpr std::size_t FOLDS = 7;

/// The head fitted with `training` on the samples `selected` picks.
QualityHead fitOn(const std::vector<Sample>& samples,
                  const std::function<bool(const Sample&)>& selected, const HeadTraining& training);

// Spearman correlation of the scores with the targets, and the share of pairs within one
// photograph and family that the scores order like the strengths.
struct Figures {
  double spearman;
  double pairOrder;
};

Figures figuresOf(const std::vector<ScoredImage>& images);

/// The fold of every training photograph, by its position among them.
std::map<std::size_t, std::size_t> foldsOf(const std::vector<Sample>& samples);

/// Picks the head's settings by cross-validation over the training photographs only, so that
/// the held-out photographs play no part in any choice; prints the candidates' figures.
HeadTraining chooseTraining(const std::vector<Sample>& samples);

/// The detail view's samples: each copy with the features and the target of its detail window.
/// Copies of photographs smaller than the window have none.
std::vector<Sample> detailSamplesOf(const std::vector<Sample>& samples);

/// The score the host reports with a detail network: its score and the whole image's, mixed.
double mixedScore(double whole, double detail, double detailWeight);

/// The share of the detail score in the reported score, chosen on the cross-validated scores of
/// the training photographs; prints the figures of every share tried.
double chooseDetailWeight(const std::vector<Sample>& samples,
                          const std::vector<Sample>& detailSamples, const HeadTraining& training);

/// One head per cause of reportedCauses(), in its order.
std::vector<QualityHead> fitCauseHeads(const std::vector<Sample>& samples);

}  // namespace vyr::tools::quality_model
