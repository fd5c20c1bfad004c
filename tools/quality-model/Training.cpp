#include "Training.hpp"

#include <algorithm>
#include <cmath>
#include <future>
#include <iomanip>
#include <iostream>
#include <string>
#include <tuple>

#include "ReportedCauses.hpp"

namespace vyr::tools::quality_model {

namespace {

// The scores of the training photographs, each given by the head fitted on the other folds.
// The folds are fitted on threads of their own; each fit reads only the shared samples and the
// results are joined in fold order, so the scores do not depend on the threads' timing.
std::vector<ScoredImage> crossValidated(const std::vector<Sample>& samples,
                                        const std::map<std::size_t, std::size_t>& foldOf,
                                        const HeadTraining& candidate) {
  std::vector<std::future<std::vector<ScoredImage>>> folds;
  for (std::size_t fold = 0; fold < FOLDS; ++fold) {
    folds.push_back(std::async(std::launch::async, [&samples, &foldOf, &candidate, fold] {
      const QualityHead head = fitOn(
          samples, [&](const Sample& s) { return !s.heldOut && foldOf.at(s.photograph) != fold; },
          candidate);
      std::vector<ScoredImage> scored;
      for (const Sample& sample : samples) {
        if (!sample.heldOut && foldOf.at(sample.photograph) == fold) {
          scored.push_back(scoredOf(sample, applyHead(head, sample.features)));
        }
      }
      return scored;
    }));
  }
  std::vector<ScoredImage> predicted;
  for (auto& fold : folds) {
    const std::vector<ScoredImage> scored = fold.get();
    predicted.insert(predicted.end(), scored.begin(), scored.end());
  }
  return predicted;
}

// A copy's place among all: its series, family and level.
using CopyKey = std::tuple<std::size_t, std::string, int>;

CopyKey keyOf(const ScoredImage& image) { return {image.photograph, image.family, image.level}; }

// A head's output on the target's own scale, moved to the score's scale as the network does.
double onScoreScaleOf(double output, const HeadTraining& training) {
  return 1.0 -
         std::pow(std::clamp(1.0 - output, 0.0, 1.0), SCALE_EXPONENT / training.targetExponent);
}

}  // namespace

QualityHead fitOn(const std::vector<Sample>& samples,
                  const std::function<bool(const Sample&)>& selected,
                  const HeadTraining& training) {
  std::vector<std::vector<float>> features;
  std::vector<double> targets;
  std::vector<std::size_t> groups;
  for (const Sample& sample : samples) {
    if (selected(sample)) {
      features.push_back(sample.features);
      targets.push_back(sample.target);
      groups.push_back(seriesOf(sample));
    }
  }
  return fitHead(features, targets, groups, training);
}

Figures figuresOf(const std::vector<ScoredImage>& images) {
  std::vector<double> scores;
  std::vector<double> targets;
  for (const ScoredImage& image : images) {
    scores.push_back(image.score);
    targets.push_back(image.target);
  }
  return {spearmanCorrelation(scores, targets),
          orderedPairShare(images, "", [](const ScoredImage& image) { return image.score; })};
}

// The fold of every training photograph, by its position among them.
std::map<std::size_t, std::size_t> foldsOf(const std::vector<Sample>& samples) {
  std::map<std::size_t, std::size_t> foldOf;
  for (const Sample& sample : samples) {
    if (!sample.heldOut && foldOf.count(sample.photograph) == 0) {
      const std::size_t position = foldOf.size();
      foldOf[sample.photograph] = position % FOLDS;
    }
  }
  return foldOf;
}

// Picks the head's settings by cross-validation over the training photographs only, so that the
// held-out photographs play no part in any choice.
HeadTraining chooseTraining(const std::vector<Sample>& samples) {
  // Each candidate merges three heads from consecutive seeds. A weight decay of 0.01, one, two,
  // four, sixteen or twenty-four hidden units, six merged heads and a ranking weight of 1 or more
  // lost in earlier cross-validations, as did a weight decay of 1e-3, ranking weights of 0.1 and
  // 0.5 and target exponents of 1 and 0.25. An exponent of at least 0.35 also keeps the score's
  // exponent (SCALE_EXPONENT over it) under 1, which spreads the sigmoid's saturated end.
  const std::vector<HeadTraining> candidates = {
      {12, 5000, 0.5, 3e-4, 0.2, 9, 3, 0.5}, {12, 5000, 0.5, 3e-4, 0.2, 9, 3, 0.35},
      {8, 5000, 0.5, 3e-4, 0.2, 9, 3, 0.5},  {8, 5000, 0.5, 3e-4, 0.2, 9, 3, 0.35},
      {8, 5000, 0.5, 3e-4, 0.3, 9, 3, 0.5},  {8, 5000, 0.5, 1e-4, 0.2, 9, 3, 0.5}};
  const std::map<std::size_t, std::size_t> foldOf = foldsOf(samples);
  std::cout << "\ncross-validation on the training photographs (" << FOLDS << " folds):\n\n"
            << "| heads | hidden | iterations | weight decay | ranking weight | target exponent | "
               "Spearman | pair order |\n"
            << "|---|---|---|---|---|---|---|---|\n";
  HeadTraining best = candidates.front();
  double bestFigure = -1.0;
  for (const HeadTraining& candidate : candidates) {
    const auto [spearman, order] = figuresOf(crossValidated(samples, foldOf, candidate));
    std::cout << "| " << candidate.seedCount << " | " << candidate.hiddenCount << " | "
              << candidate.iterations << " | " << candidate.weightDecay << " | "
              << candidate.rankingWeight << " | " << candidate.targetExponent << std::fixed
              << std::setprecision(3) << " | " << spearman << " | " << std::setprecision(1)
              << 100.0 * order << " % |\n"
              << std::defaultfloat << std::setprecision(6);
    if (spearman + order > bestFigure) {
      bestFigure = spearman + order;
      best = candidate;
    }
  }
  std::cout << "\nchosen: " << best.seedCount << " heads of " << best.hiddenCount
            << " hidden units, " << best.iterations << " iterations, weight decay "
            << best.weightDecay << ", ranking weight " << best.rankingWeight << ", target exponent "
            << best.targetExponent << "\n";
  return best;
}

std::vector<Sample> detailSamplesOf(const std::vector<Sample>& samples) {
  std::vector<Sample> detail;
  for (const Sample& sample : samples) {
    if (!sample.detailFeatures.empty()) {
      detail.push_back(sample);
      detail.back().features = sample.detailFeatures;
      detail.back().target = sample.detailTarget;
    }
  }
  return detail;
}

double mixedScore(double whole, double detail, double detailWeight) {
  return (1.0 - detailWeight) * whole + detailWeight * detail;
}

// The share of the detail score in the reported score, chosen on the cross-validated scores of
// the training photographs in the views a user's photographs are in (their own size and random
// scales): of 0, 0.05, ..., 1, the weight with the highest sum of the Spearman correlation with
// the whole image's target, the pair order and the share of pristine photographs above their
// mildest copy.
double chooseDetailWeight(const std::vector<Sample>& samples,
                          const std::vector<Sample>& detailSamples, const HeadTraining& training) {
  const std::map<std::size_t, std::size_t> foldOf = foldsOf(samples);
  const std::vector<ScoredImage> whole = crossValidated(samples, foldOf, training);
  std::map<CopyKey, double> detail;
  for (const ScoredImage& image : crossValidated(detailSamples, foldOf, training)) {
    detail[keyOf(image)] = image.score;
  }
  std::cout << "\ndetail weight, cross-validated on the training photographs at their own size "
               "and random scales:\n\n| weight | Spearman | pair order | pristine above mildest "
               "|\n|---|---|---|---|\n";
  double best = 0.0;
  double bestFigure = -1.0;
  for (int step = 0; step <= 20; ++step) {
    const double weight = step / 20.0;
    std::vector<ScoredImage> mixed;
    for (std::size_t i = 0; i < whole.size(); ++i) {
      if (static_cast<View>(whole[i].photograph % 3) == View::COVER) {
        continue;
      }
      ScoredImage image = whole[i];
      // Without a detail score the host reports the whole image's.
      const auto found = detail.find(keyOf(whole[i]));
      const double detailScore = found == detail.end() ? whole[i].score : found->second;
      image.score = mixedScore(onScoreScaleOf(whole[i].score, training),
                               onScoreScaleOf(detailScore, training), weight);
      mixed.push_back(image);
    }
    const Figures figures = figuresOf(mixed);
    const double pristine =
        pristineAboveMildestShare(mixed, [](const ScoredImage& image) { return image.score; });
    std::cout << "| " << std::fixed << std::setprecision(2) << weight << " | "
              << std::setprecision(3) << figures.spearman << " | " << std::setprecision(1)
              << 100.0 * figures.pairOrder << " % | " << 100.0 * pristine << " % |\n"
              << std::defaultfloat << std::setprecision(6);
    const double figure = figures.spearman + figures.pairOrder + pristine;
    if (figure > bestFigure) {
      bestFigure = figure;
      best = weight;
    }
  }
  std::cout << "\nchosen detail weight: " << best << "\n";
  return best;
}

// One head per cause, fitted to the strength of that cause in every training copy (0 for the
// copies without it and for the pristine photographs). Fitted on threads of their own, joined in
// the causes' order.
std::vector<QualityHead> fitCauseHeads(const std::vector<Sample>& samples) {
  const HeadTraining training{8, 5000, 0.5, 3e-4, 0.0, 9, 3, 1.0};
  std::vector<std::future<QualityHead>> fits;
  for (std::size_t cause = 0; cause < reportedCauses().size(); ++cause) {
    fits.push_back(std::async(std::launch::async, [&samples, &training, cause] {
      std::vector<std::vector<float>> features;
      std::vector<double> strengths;
      std::vector<std::size_t> groups;
      for (const Sample& sample : samples) {
        if (!sample.heldOut) {
          const auto causes = causesOf(sample.family);
          const bool carries = std::find(causes.begin(), causes.end(), cause) != causes.end();
          features.push_back(sample.features);
          strengths.push_back(carries ? causeStrength(sample.target) : 0.0);
          groups.push_back(seriesOf(sample));
        }
      }
      return fitHead(features, strengths, groups, training);
    }));
  }
  std::vector<QualityHead> heads;
  for (auto& fit : fits) {
    heads.push_back(fit.get());
  }
  return heads;
}

}  // namespace vyr::tools::quality_model
