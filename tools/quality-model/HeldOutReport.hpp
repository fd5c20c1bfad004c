#pragma once

// The figures the builder prints about the heads it fitted: on the held-out photographs in each
// view, per cause, by the number of training photographs, against the mean of each degradation.

#include <vector>

#include "HeadFitting.hpp"
#include "PhotographSet.hpp"
#include "QualityNetworkGraph.hpp"
#include "Samples.hpp"

namespace vyr::tools::quality_model {

/// The samples of the held-out (or the training) photographs, scored by `head`.
std::vector<ScoredImage> scoreSide(const std::vector<Sample>& samples, const QualityHead& head,
                                   bool heldOut);

/// The held-out images of one view.
std::vector<ScoredImage> scoreView(const std::vector<Sample>& samples, const QualityHead& head,
                                   View view);

/// The held-out images of one view scored by the detail head alone (`detailWeight` below 0), or
/// mixed with the whole image's score as the host reports it.
std::vector<ScoredImage> scoreDetailView(const std::vector<Sample>& samples,
                                         const QualityHead& head, const QualityHead& detailHead,
                                         double detailWeight, View view);

/// How well each cause output tells the held-out copies of its own families (the single family
/// and the combinations that carry the cause) from the other copies and the pristine
/// photographs, in one view.
void printCauseDetection(const std::vector<Sample>& samples,
                         const std::vector<QualityHead>& causeHeads, View view);

// How the held-out figures grow with the number of training photographs: the head, with the
// chosen settings, fitted on 2, 4 and 6 consecutive folds of the cross-validation from every
// fold it can start at, and on all 7. A curve that has flattened says that more photographs of
// the same kinds would lift the figures little. The fits run on threads of their own and are
// joined in a fixed order.
void printLearningCurve(const std::vector<Sample>& samples, const HeadTraining& training);

// How far recognising each degradation and its strength would go on its own: the same
// degradation costs different scenes different similarity, which no such score can follow.
void printLevelMeanFigures(const std::vector<ScoredImage>& training,
                           const std::vector<ScoredImage>& heldOut);

/// The training and the held-out photographs, with the packages they come from.
void printPhotographs(const std::vector<Photograph>& photographs);

}  // namespace vyr::tools::quality_model
