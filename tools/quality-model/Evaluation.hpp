#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace vyr::tools::quality_model {

/// One prepared image with its target and the scores of the models compared: the network being
/// built, BRISQUE (lower is better) and the network the build replaces.
struct ScoredImage {
  std::size_t photograph = 0;
  std::string family;  // empty for the pristine photograph
  int level = 0;       // 0 for the pristine photograph
  double target = 0.0;
  double score = 0.0;
  double brisque = 0.0;
  double landed = 0.0;
};

double pearsonCorrelation(const std::vector<double>& x, const std::vector<double>& y);

/// Pearson correlation of the ranks, ties sharing their mean rank.
double spearmanCorrelation(const std::vector<double>& x, const std::vector<double>& y);

/// Share of pairs of one photograph and one family (its pristine photograph counted as level
/// 0) in which the milder copy scores strictly higher.
double orderedPairShare(const std::vector<ScoredImage>& images, const std::string& family,
                        const std::function<double(const ScoredImage&)>& scoreOf);

/// Share of the (photograph, family) series in which the pristine photograph scores strictly
/// higher than its mildest copy (level 1).
double pristineAboveMildestShare(const std::vector<ScoredImage>& images,
                                 const std::function<double(const ScoredImage&)>& scoreOf);

/// Share of the pristine photographs whose score, printed with `decimals` decimals, equals the
/// highest printed score among them: how many a user could not tell apart at the top.
double topValueShare(const std::vector<ScoredImage>& images,
                     const std::function<double(const ScoredImage&)>& scoreOf, int decimals);

/// Area under the ROC curve of `positives` against `negatives`: the chance that a positive
/// scores higher than a negative, ties counting half. Throws std::invalid_argument when either
/// is empty.
double rocArea(const std::vector<double>& positives, const std::vector<double>& negatives);

/// For each of `images`, the mean target of the images of `reference` with its family and
/// level: the score of a model that recognised every degradation and its strength exactly but
/// knew nothing of the scene. Throws std::invalid_argument for a family and level that
/// `reference` lacks.
std::vector<double> levelMeanScores(const std::vector<ScoredImage>& reference,
                                    const std::vector<ScoredImage>& images);

/// Prints the table of correlations and pair order of the network, the landed network and
/// BRISQUE, overall and per family, as Markdown, then each one's share of pristine photographs
/// above their mildest copy and on the top printed value (three decimals, as the host prints).
void printEvaluation(std::ostream& out, const std::vector<ScoredImage>& images,
                     const std::vector<std::string>& families);

}  // namespace vyr::tools::quality_model
