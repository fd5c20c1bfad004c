/*
 * Measures how well image scores follow known quality targets, and prints the comparison as a
 * table. An empty family marks a pristine photograph, which the family rows share with the
 * degraded copies. printEvaluation takes each model as a function that reads one score from an
 * image, and feeds it to the correlations, the pair order and the shares for pristine images. Each
 * of these scores must grow with quality. Tied values get a shared rank, which both the Spearman
 * correlation and the ROC area rely on.
 */
#include "Evaluation.hpp"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <map>
#include <numeric>
#include <stdexcept>

namespace vyr::tools::quality_model {

namespace {

// Ranks start at 0, and equal values share the mean of the places they fill. For {5, 3, 5} the 3
// gets 0 and both fives get (1 + 2) / 2 = 1.5.
std::vector<double> ranks(const std::vector<double>& values) {
  std::vector<std::size_t> order(values.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return values[a] < values[b]; });
  std::vector<double> rank(values.size());
  for (std::size_t i = 0; i < order.size();) {
    std::size_t j = i;
    // Moves j to the last place of the run of values equal to the one at i.
    while (j + 1 < order.size() && values[order[j + 1]] == values[order[i]]) {
      ++j;
    }
    const double shared = 0.5 * static_cast<double>(i + j);
    for (std::size_t k = i; k <= j; ++k) {
      rank[order[k]] = shared;
    }
    i = j + 1;
  }
  return rank;
}

// A lower BRISQUE value means better quality, so the sign is turned to make higher better, as for
// the other scores.
double brisqueScore(const ScoredImage& image) { return -image.brisque; }
double networkScore(const ScoredImage& image) { return image.score; }
double landedScore(const ScoredImage& image) { return image.landed; }

// The decimals the host prints a score with.
constexpr int PRINTED_DECIMALS = 3;

// The pristine photographs belong to every family; the overall row (empty family) takes all.
std::vector<ScoredImage> imagesOf(const std::vector<ScoredImage>& images,
                                  const std::string& family) {
  std::vector<ScoredImage> selected;
  std::copy_if(images.begin(), images.end(), std::back_inserter(selected),
               [&](const ScoredImage& image) {
                 return family.empty() || image.family.empty() || image.family == family;
               });
  return selected;
}

// The figures of one model in one table row; order is a share from 0 to 1 and becomes a percentage
// only when printed.
struct Figures {
  double spearman;
  double pearson;
  double order;
};

Figures figuresOf(const std::vector<ScoredImage>& images, const std::string& family,
                  const std::function<double(const ScoredImage&)>& scoreOf) {
  const auto selected = imagesOf(images, family);
  std::vector<double> targets;
  std::vector<double> scores;
  for (const ScoredImage& image : selected) {
    targets.push_back(image.target);
    scores.push_back(scoreOf(image));
  }
  // The pair share gets the unfiltered images, because it groups them by photograph and filters by
  // family itself.
  return {spearmanCorrelation(scores, targets), pearsonCorrelation(scores, targets),
          orderedPairShare(images, family, scoreOf)};
}

}  // namespace

// Both vectors must have the same length. The sums are not divided by n, as that factor cancels in
// the quotient. If either input is empty or constant, the result is 0 / 0, which is NaN.
double pearsonCorrelation(const std::vector<double>& x, const std::vector<double>& y) {
  const double n = static_cast<double>(x.size());
  const double meanX = std::accumulate(x.begin(), x.end(), 0.0) / n;
  const double meanY = std::accumulate(y.begin(), y.end(), 0.0) / n;
  double covariance = 0.0;
  double varianceX = 0.0;
  double varianceY = 0.0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    covariance += (x[i] - meanX) * (y[i] - meanY);
    varianceX += (x[i] - meanX) * (x[i] - meanX);
    varianceY += (y[i] - meanY) * (y[i] - meanY);
  }
  return covariance / std::sqrt(varianceX * varianceY);
}

double spearmanCorrelation(const std::vector<double>& x, const std::vector<double>& y) {
  // On ranks only the order counts, so any strictly rising change of scale leaves the result as it
  // is.
  return pearsonCorrelation(ranks(x), ranks(y));
}

double orderedPairShare(const std::vector<ScoredImage>& images, const std::string& family,
                        const std::function<double(const ScoredImage&)>& scoreOf) {
  // One series holds the copies of one photograph in one family. The pointers refer to the
  // caller's vector, which outlives this map.
  std::map<std::pair<std::size_t, std::string>, std::vector<const ScoredImage*>> series;
  for (const ScoredImage& image : images) {
    if (!image.family.empty()) {
      series[{image.photograph, image.family}].push_back(&image);
    }
  }
  // A second pass is needed because a pristine image may come before its copies in the list, when
  // their series do not exist yet. It joins every series of its photograph.
  for (const ScoredImage& image : images) {
    if (image.family.empty()) {
      for (auto& [key, members] : series) {
        if (key.first == image.photograph) {
          members.push_back(&image);
        }
      }
    }
  }
  std::size_t pairs = 0;
  std::size_t ordered = 0;
  for (const auto& [key, members] : series) {
    if (!family.empty() && key.second != family) {
      continue;
    }
    for (const ScoredImage* milder : members) {
      for (const ScoredImage* stronger : members) {
        // Pairs are formed only within a series. A pristine image counts as the milder one if its
        // level is below those of the copies; with four copies at different levels that makes 5 *
        // 4 / 2 = 10 pairs.
        if (milder->level < stronger->level) {
          ++pairs;
          // Equal scores count as not ordered, so a model that gives one constant score gets 0.
          ordered += scoreOf(*milder) > scoreOf(*stronger) ? 1 : 0;
        }
      }
    }
  }
  return static_cast<double>(ordered) / static_cast<double>(pairs);
}

double pristineAboveMildestShare(const std::vector<ScoredImage>& images,
                                 const std::function<double(const ScoredImage&)>& scoreOf) {
  std::map<std::size_t, double> pristine;
  for (const ScoredImage& image : images) {
    if (image.family.empty()) {
      pristine[image.photograph] = scoreOf(image);
    }
  }
  std::size_t series = 0;
  std::size_t above = 0;
  for (const ScoredImage& image : images) {
    const auto found = pristine.find(image.photograph);
    // Compares once for each family of a photograph. Copies whose pristine image is not in the
    // list are left out of both counts.
    if (image.level == 1 && found != pristine.end()) {
      ++series;
      above += found->second > scoreOf(image) ? 1 : 0;
    }
  }
  return static_cast<double>(above) / static_cast<double>(series);
}

double topValueShare(const std::vector<ScoredImage>& images,
                     const std::function<double(const ScoredImage&)>& scoreOf, int decimals) {
  const double scale = std::pow(10.0, decimals);
  std::vector<double> printed;
  for (const ScoredImage& image : images) {
    if (image.family.empty()) {
      printed.push_back(std::round(scale * scoreOf(image)));
    }
  }
  // Needs at least one pristine image. The values are rounded to whole numbers, so counting by
  // exact equality is sound.
  const double top = *std::max_element(printed.begin(), printed.end());
  return static_cast<double>(std::count(printed.begin(), printed.end(), top)) /
         static_cast<double>(printed.size());
}

double rocArea(const std::vector<double>& positives, const std::vector<double>& negatives) {
  if (positives.empty() || negatives.empty()) {
    throw std::invalid_argument("rocArea: needs positives and negatives");
  }
  // The positives go first, so the first positives.size() ranks are theirs.
  std::vector<double> all = positives;
  all.insert(all.end(), negatives.begin(), negatives.end());
  const std::vector<double> rank = ranks(all);
  double positiveRanks = 0.0;
  for (std::size_t i = 0; i < positives.size(); ++i) {
    positiveRanks += rank[i];
  }
  // Ranks start at 0: the positives' rank sum less its least possible value counts the pairs a
  // positive wins, ties half.
  const double p = static_cast<double>(positives.size());
  // For positives {3, 2} and negatives {1, 2} the positive ranks are 3 and 1.5. Their sum 4.5 less
  // 1 leaves 3.5 won pairs out of 4, so the area is 0.875.
  return (positiveRanks - 0.5 * p * (p - 1.0)) / (p * static_cast<double>(negatives.size()));
}

// Gives each image the mean target of the reference images with the same family and level, so the
// result depends on the kind of damage and not on the picture itself.
std::vector<double> levelMeanScores(const std::vector<ScoredImage>& reference,
                                    const std::vector<ScoredImage>& images) {
  std::map<std::pair<std::string, int>, std::pair<double, std::size_t>> sums;
  for (const ScoredImage& image : reference) {
    // A new key starts with sum 0.0 and count 0, so no separate setup is needed.
    auto& [sum, count] = sums[{image.family, image.level}];
    sum += image.target;
    ++count;
  }
  std::vector<double> scores;
  scores.reserve(images.size());
  for (const ScoredImage& image : images) {
    // Uses find, as the index operator would add an empty entry and lead to a division by zero
    // instead of the error.
    const auto found = sums.find({image.family, image.level});
    if (found == sums.end()) {
      throw std::invalid_argument("levelMeanScores: no reference image of family '" + image.family +
                                  "' at level " + std::to_string(image.level));
    }
    scores.push_back(found->second.first / static_cast<double>(found->second.second));
  }
  return scores;
}

void printEvaluation(std::ostream& out, const std::vector<ScoredImage>& images,
                     const std::vector<std::string>& families) {
  // Plain function pointers can be compared, which the BRISQUE check further down depends on.
  const std::vector<std::pair<const char*, double (*)(const ScoredImage&)>> models = {
      {"network", networkScore}, {"landed", landedScore}, {"BRISQUE", brisqueScore}};
  out << "| images | n |";
  for (const auto& model : models) {
    out << ' ' << model.first << " Spearman | " << model.first << " Pearson | " << model.first
        << " pair order |";
  }
  // Two leading columns and three for each of the three models make 11; another model needs three
  // more here.
  out << "\n|---|---|---|---|---|---|---|---|---|---|---|\n";
  // The empty name selects all images and makes the first row the overall one.
  std::vector<std::string> rows = {""};
  rows.insert(rows.end(), families.begin(), families.end());
  out << std::fixed;
  for (const std::string& family : rows) {
    out << "| " << (family.empty() ? "all" : family) << " | " << imagesOf(images, family).size()
        << " |";
    for (const auto& model : models) {
      const Figures figures = figuresOf(images, family, model.second);
      out << std::setprecision(3) << ' ' << figures.spearman << " | " << figures.pearson << " | "
          << std::setprecision(1) << 100.0 * figures.order << " % |";
    }
    out << '\n';
  }
  out << '\n';
  for (const auto& model : models) {
    out << model.first << ": pristine above its mildest copy " << std::setprecision(1)
        << 100.0 * pristineAboveMildestShare(images, model.second) << " %";
    // BRISQUE is no score on the host's printed scale.
    if (model.second != brisqueScore) {
      out << ", pristine photographs on the top printed value "
          << 100.0 * topValueShare(images, model.second, PRINTED_DECIMALS) << " %";
    }
    out << '\n';
  }
  // The stream belongs to the caller, so the number format goes back to the standard defaults.
  out << std::defaultfloat << std::setprecision(6);
}

}  // namespace vyr::tools::quality_model
