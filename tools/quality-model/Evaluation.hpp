#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace vyr::tools::quality_model {

/// One prepared image of the held-out set with its target and the scores of both models.
struct ScoredImage {
  std::size_t photograph = 0;
  std::string family;  // empty for the pristine photograph
  int level = 0;       // 0 for the pristine photograph
  double target = 0.0;
  double score = 0.0;
  double brisque = 0.0;
};

double pearsonCorrelation(const std::vector<double>& x, const std::vector<double>& y);

/// Pearson correlation of the ranks, ties sharing their mean rank.
double spearmanCorrelation(const std::vector<double>& x, const std::vector<double>& y);

/// Share of pairs of one photograph and one family (its pristine photograph counted as level
/// 0) in which the milder copy scores strictly higher.
double orderedPairShare(const std::vector<ScoredImage>& images, const std::string& family,
                        const std::function<double(const ScoredImage&)>& scoreOf);

/// For each of `images`, the mean target of the images of `reference` with its family and
/// level: the score of a model that recognised every degradation and its strength exactly but
/// knew nothing of the scene. Throws std::invalid_argument for a family and level that
/// `reference` lacks.
std::vector<double> levelMeanScores(const std::vector<ScoredImage>& reference,
                                    const std::vector<ScoredImage>& images);

/// Prints the table of correlations and pair order, overall and per family, as Markdown.
void printEvaluation(std::ostream& out, const std::vector<ScoredImage>& images,
                     const std::vector<std::string>& families);

}  // namespace vyr::tools::quality_model
