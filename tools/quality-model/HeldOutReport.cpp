/*
 * Turns fitted heads into printed evidence of how well they generalise. The scoring functions
 * filter the samples by side or view, run applyHead on the stored features and return scored
 * images in sample order, from which figures such as rank correlation are computed. The learning
 * curve fits fresh heads itself, on rotating subsets of the training folds, and measures them
 * against the same held-out samples. Tables go to standard output as Markdown rows, and number
 * formatting is put back to the default after a table row or summary changes it, so that later
 * output is unaffected.
 */
#include "HeldOutReport.hpp"

#include <algorithm>
#include <functional>
#include <future>
#include <iomanip>
#include <iostream>
#include <limits>
#include <map>
#include <sstream>
#include <utility>

#include "ReportedCauses.hpp"
#include "Training.hpp"

namespace vyr::tools::quality_model {

namespace {

// Held-out figures of one head fitted on part of the training photographs.
struct PartialFit {
  // Counts distinct training photographs, not the samples made from them.
  std::size_t photographs;
  Figures heldOut;
};

// The head fitted on the `count` consecutive folds from `first` on, scored on the held-out
// photographs.
PartialFit fitOnFolds(const std::vector<Sample>& samples,
                      const std::map<std::size_t, std::size_t>& foldOf,
                      const HeadTraining& training, std::size_t count, std::size_t first) {
  // The subset is a window that wraps around the last fold. With 7 folds, first 5 and count 4 it
  // holds folds 5, 6, 0 and 1: fold 0 gives (0 + 7 - 5) % 7 = 2, which is under 4, while fold 2
  // gives 4 and stays out. Adding FOLDS before subtracting keeps the unsigned difference from
  // wrapping below zero.
  const auto inSubset = [&](std::size_t fold) { return (fold + FOLDS - first) % FOLDS < count; };
  std::size_t photographs = 0;
  for (const auto& entry : foldOf) {
    // The map has one entry per photograph, so one with many degraded copies still counts once.
    photographs += inSubset(entry.second) ? 1 : 0;
  }
  // The held-out test comes first, so at() looks up training photographs only; it throws if one of
  // those has no fold.
  const QualityHead head = fitOn(
      samples, [&](const Sample& s) { return !s.heldOut && inSubset(foldOf.at(s.photograph)); },
      training);
  // The held-out side does not depend on the folds chosen, which makes the figures of different
  // fits comparable.
  return {photographs, figuresOf(scoreSide(samples, head, true))};
}

}  // namespace

std::vector<ScoredImage> scoreSide(const std::vector<Sample>& samples, const QualityHead& head,
                                   bool heldOut) {
  // Samples of every view are kept here, unlike in scoreView, and they stay in the order of the
  // input.
  std::vector<ScoredImage> scored;
  for (const Sample& sample : samples) {
    if (sample.heldOut == heldOut) {
      scored.push_back(scoredOf(sample, applyHead(head, sample.features)));
    }
  }
  return scored;
}

std::vector<ScoredImage> scoreView(const std::vector<Sample>& samples, const QualityHead& head,
                                   View view) {
  std::vector<ScoredImage> scored;
  for (const Sample& sample : samples) {
    if (sample.heldOut && sample.view == view) {
      scored.push_back(scoredOf(sample, applyHead(head, sample.features)));
    }
  }
  return scored;
}

std::vector<ScoredImage> scoreDetailView(const std::vector<Sample>& samples,
                                         const QualityHead& head, const QualityHead& detailHead,
                                         double detailWeight, View view) {
  std::vector<ScoredImage> scored;
  for (const Sample& sample : samples) {
    if (sample.heldOut && sample.view == view) {
      const double whole = applyHead(head, sample.features);
      // Without a detail window the host reports the whole image's score.
      const double detail =
          sample.detailFeatures.empty() ? whole : applyHead(detailHead, sample.detailFeatures);
      // A negative weight selects the detail score alone and bypasses the mixing, so it must never
      // reach mixedScore as a real weight.
      scored.push_back(
          scoredOf(sample, detailWeight < 0.0 ? detail : mixedScore(whole, detail, detailWeight)));
    }
  }
  return scored;
}

void printCauseDetection(const std::vector<Sample>& samples,
                         const std::vector<QualityHead>& causeHeads, View view) {
  std::cout << "\n| cause | positives | negatives | ROC AUC |\n|---|---|---|---|\n";
  for (std::size_t cause = 0; cause < reportedCauses().size(); ++cause) {
    // Both lists are rebuilt for each cause, because a sample that is positive for one cause can
    // be negative for the next. causeHeads is indexed by the position in reportedCauses(), so it
    // needs one head per reported cause in that same order.
    std::vector<double> positives;
    std::vector<double> negatives;
    for (const Sample& sample : samples) {
      if (sample.heldOut && sample.view == view) {
        // A family may carry several causes, and its samples then count as positives in the row of
        // each of them.
        const auto causes = causesOf(sample.family);
        const double strength = applyHead(causeHeads[cause], sample.features);
        (std::find(causes.begin(), causes.end(), cause) != causes.end() ? positives : negatives)
            .push_back(strength);
      }
    }
    std::cout << "| " << reportedCauses()[cause].name << " | " << positives.size() << " | "
              << negatives.size() << " | " << std::fixed << std::setprecision(3)
              << rocArea(positives, negatives) << " |\n"
              << std::defaultfloat << std::setprecision(6);
  }
}

void printLearningCurve(const std::vector<Sample>& samples, const HeadTraining& training) {
  const std::map<std::size_t, std::size_t> foldOf = foldsOf(samples);
  // Fits with the same fold count are launched one after another and so lie next to each other,
  // which the printing loop relies on to form its groups. Declared after foldOf, the futures are
  // destroyed first, and their destructors wait for the threads that still refer to the map.
  std::vector<std::pair<std::size_t, std::future<PartialFit>>> fits;
  for (const std::size_t count : {std::size_t{2}, std::size_t{4}, std::size_t{6}, FOLDS}) {
    // With every fold in use, each starting fold would select the same photographs, so one fit is
    // enough. With 7 folds this makes 3 * 7 + 1 = 22 fits.
    const std::size_t starts = count == FOLDS ? 1 : FOLDS;
    for (std::size_t first = 0; first < starts; ++first) {
      fits.emplace_back(count, std::async(std::launch::async, fitOnFolds, std::cref(samples),
                                          std::cref(foldOf), std::cref(training), count, first));
    }
  }
  std::cout << "\nheld-out figures by the number of training photographs the head is fitted on "
               "(mean, lowest and highest over the starting folds):\n\n"
            << "| folds | photographs | fits | Spearman | lowest | highest | pair order | lowest | "
               "highest |\n"
            << "|---|---|---|---|---|---|---|---|---|\n";
  // The header has no increment because the inner loop moves i past the whole group. The inner
  // loop runs at least once, so the group is never empty when it is divided by its size.
  for (std::size_t i = 0; i < fits.size();) {
    const std::size_t count = fits[i].first;
    double photographs = 0.0;
    std::vector<Figures> group;
    for (; i < fits.size() && fits[i].first == count; ++i) {
      // get() blocks until this fit is done, rethrows an exception from its thread, and may be
      // called once per future.
      const PartialFit fit = fits[i].second.get();
      photographs += static_cast<double>(fit.photographs);
      group.push_back(fit.heldOut);
    }
    // Mean, lowest and highest of one figure over the group, as table cells.
    const auto cells = [&group](double Figures::*figure, double scale, int digits,
                                const char* unit) {
      double sum = 0.0;
      // Starting from the infinities lets the first value set both bounds, whatever the scale.
      double lowest = std::numeric_limits<double>::infinity();
      double highest = -lowest;
      for (const Figures& figures : group) {
        const double value = scale * (figures.*figure);
        sum += value;
        lowest = std::min(lowest, value);
        highest = std::max(highest, value);
      }
      // A stream of its own keeps the precision of these cells from changing that of std::cout
      // halfway through the row.
      std::ostringstream text;
      text << std::fixed << std::setprecision(digits) << sum / static_cast<double>(group.size())
           << unit << " | " << lowest << unit << " | " << highest << unit;
      return text.str();
    };
    std::cout << "| " << count << " | " << std::fixed << std::setprecision(1)
              << photographs / static_cast<double>(group.size()) << " | " << group.size() << " | "
              << cells(&Figures::spearman, 1.0, 3, "") << " | "
              << cells(&Figures::pairOrder, 100.0, 1, " %") << " |\n"
              << std::defaultfloat << std::setprecision(6);
  }
}

void printLevelMeanFigures(const std::vector<ScoredImage>& training,
                           const std::vector<ScoredImage>& heldOut) {
  const std::vector<double> scores = levelMeanScores(training, heldOut);
  // Scores and targets are paired by position, so the targets are gathered in the order of
  // heldOut.
  std::vector<double> targets;
  for (const ScoredImage& image : heldOut) {
    targets.push_back(image.target);
  }
  std::cout << std::fixed << std::setprecision(3)
            << "\nthe mean target of each family and level on the training photographs, as the "
               "score of the held-out images: Spearman "
            << spearmanCorrelation(scores, targets) << ", Pearson "
            << pearsonCorrelation(scores, targets) << "\n"
            << std::defaultfloat << std::setprecision(6);
}

void printPhotographs(const std::vector<Photograph>& photographs) {
  // Two passes over the list print the training photographs first and keep the given order within
  // each side.
  for (const bool heldOut : {false, true}) {
    std::cout << (heldOut ? "held-out photographs:\n" : "training photographs:\n");
    for (const Photograph& photograph : photographs) {
      if (photograph.heldOut == heldOut) {
        std::cout << "  " << photograph.path << " (" << photograph.package << ")\n";
      }
    }
  }
}

}  // namespace vyr::tools::quality_model
