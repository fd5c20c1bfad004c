// Builds the default image-quality network: computes the network's own features on graded
// degradations of real photographs, fits the head to multi-scale SSIM targets on the training
// photographs, evaluates it against BRISQUE on the held-out photographs and writes the network
// as IR.

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <future>
#include <iomanip>
#include <iostream>
#include <limits>
#include <map>
#include <sstream>
#include <stdexcept>

#include <CLI/CLI.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/quality.hpp>

#include "Degradations.hpp"
#include "Evaluation.hpp"
#include "HeadFitting.hpp"
#include "PhotographSet.hpp"
#include "QualityNetworkGraph.hpp"
#include "StructuralSimilarity.hpp"

namespace {

using namespace vyr::tools::quality_model;

// The landscape input; the portrait network is the same files reshaped to the transpose.
constexpr int INPUT_WIDTH = 384;
constexpr int INPUT_HEIGHT = 256;
constexpr const char* BRISQUE_MODEL = "/usr/share/opencv4/quality/brisque_model_live.yml";
constexpr const char* BRISQUE_RANGE = "/usr/share/opencv4/quality/brisque_range_live.yml";

struct Sample {
  std::size_t photograph;
  std::string family;
  int level;
  bool heldOut;
  double target;
  std::vector<float> features;
  double brisque;
};

// A prepared image kept to check the written network against the head it was built from.
struct CheckImage {
  std::vector<float> planarBgr;
  std::vector<float> features;
};

// Largest difference allowed between the written network's score and the head's score computed
// in double precision: the network folds the standardisation into 32-bit weights.
constexpr double SCORE_TOLERANCE = 1e-4;
// Level of the degraded copies kept for that check; every family has it.
constexpr int CHECK_LEVEL = 3;

cv::Mat loadPhotograph(const std::string& path) {
  cv::Mat photograph = cv::imread(path, cv::IMREAD_COLOR);
  if (photograph.empty()) {
    throw std::runtime_error("cannot read photograph " + path);
  }
  return photograph;
}

class SampleCollector {
 public:
  SampleCollector()
      : extractor(NetworkRunner::features(INPUT_WIDTH, INPUT_HEIGHT)),
        brisque(cv::quality::QualityBRISQUE::create(BRISQUE_MODEL, BRISQUE_RANGE)) {}

  void collect(std::size_t index, const Photograph& photograph) {
    // Degrading the photograph at its cover size makes each level the same step at the network
    // input for every photograph, whatever its own size; preparing the cover-sized photograph
    // again resizes by the factor 1, which leaves it as it is.
    const cv::Mat original =
        coverForNetwork(loadPhotograph(photograph.path), INPUT_WIDTH, INPUT_HEIGHT);
    const cv::Mat pristine = prepareForNetwork(original, INPUT_WIDTH, INPUT_HEIGHT);
    add(index, photograph.heldOut, "", 0, 1.0, pristine);
    const auto& all = degradations();
    for (std::size_t d = 0; d < all.size(); ++d) {
      const unsigned seed = static_cast<unsigned>(1000 * index + d);
      const cv::Mat prepared =
          prepareForNetwork(degrade(original, all[d], seed), INPUT_WIDTH, INPUT_HEIGHT);
      add(index, photograph.heldOut, all[d].family, all[d].level,
          multiScaleStructuralSimilarity(prepared, pristine), prepared);
    }
  }

  const std::vector<Sample>& samples() const { return collected; }
  const std::vector<CheckImage>& checkImages() const { return kept; }

 private:
  void add(std::size_t index, bool heldOut, const std::string& family, int level, double target,
           const cv::Mat& prepared) {
    const double brisqueScore = brisque->compute(prepared)[0];
    std::vector<float> planar = toPlanarFloats(prepared);
    std::vector<float> features = extractor->run(planar);
    // Pristine and strongly degraded held-out images span the range of scores, so a head written
    // wrongly cannot hide in the saturated end of the sigmoid.
    if (heldOut && (level == 0 || level == CHECK_LEVEL)) {
      kept.push_back({planar, features});
    }
    collected.push_back({index, family, level, heldOut, target, features, brisqueScore});
  }

  std::unique_ptr<NetworkRunner> extractor;
  cv::Ptr<cv::quality::QualityBRISQUE> brisque;
  std::vector<Sample> collected;
  std::vector<CheckImage> kept;
};

// Runs the written network on the kept images and compares it with the head.
void checkWrittenNetwork(const std::string& definition, const std::string& weights,
                         const QualityHead& head, const std::vector<CheckImage>& images) {
  auto network = NetworkRunner::read(definition.c_str(), weights.c_str());
  double largest = 0.0;
  double lowest = 1.0;
  double highest = 0.0;
  for (const CheckImage& image : images) {
    const double written = network->run(image.planarBgr).at(0);
    const double fitted = applyHead(head, image.features);
    largest = std::max(largest, std::abs(written - fitted));
    lowest = std::min(lowest, fitted);
    highest = std::max(highest, fitted);
  }
  std::cout << std::defaultfloat << std::setprecision(6)
            << "written network against the head: largest difference " << largest << " on "
            << images.size() << " images scored " << lowest << " to " << highest << "\n";
  if (!(largest <= SCORE_TOLERANCE)) {
    throw std::runtime_error("the written network does not compute the fitted head");
  }
}

// Number of folds of the cross-validation on the training photographs; a fold holds every
// photograph whose position among the training photographs has the same remainder.
constexpr std::size_t FOLDS = 7;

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
      groups.push_back(sample.photograph);
    }
  }
  return fitHead(features, targets, groups, training);
}

// Spearman correlation of the scores with the targets, and the share of pairs within one
// photograph and family that the scores order like the strengths.
struct Figures {
  double spearman;
  double pairOrder;
};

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
          scored.push_back({sample.photograph, sample.family, sample.level, sample.target,
                            applyHead(head, sample.features), sample.brisque});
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

// Picks the head's settings by cross-validation over the training photographs only, so that the
// held-out photographs play no part in any choice.
HeadTraining chooseTraining(const std::vector<Sample>& samples) {
  // Each candidate merges three heads from consecutive seeds, the last one six. A weight decay
  // of 0.01, one, two, sixteen or twenty-four hidden units and a ranking weight of 1 or more lost
  // in earlier cross-validations, as did, with the targets unspread, a weight decay of 1e-3 and
  // ranking weights of 0.1 and 0.5; the first candidate is the earlier choice, unspread.
  const std::vector<HeadTraining> candidates = {
      {12, 5000, 0.5, 3e-4, 0.2, 9, 3, 1.0},  {12, 5000, 0.5, 3e-4, 0.2, 9, 3, 0.5},
      {12, 5000, 0.5, 3e-4, 0.2, 9, 3, 0.35}, {12, 5000, 0.5, 3e-4, 0.2, 9, 3, 0.25},
      {12, 5000, 0.5, 3e-4, 0.3, 9, 3, 0.35}, {12, 5000, 0.5, 1e-4, 0.2, 9, 3, 0.35},
      {8, 5000, 0.5, 3e-4, 0.2, 9, 3, 0.5},   {8, 5000, 0.5, 3e-4, 0.2, 9, 3, 0.35},
      {4, 5000, 0.5, 3e-4, 0.2, 9, 3, 0.35},  {8, 5000, 0.5, 3e-4, 0.2, 9, 6, 0.35}};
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

std::vector<ScoredImage> scoreSide(const std::vector<Sample>& samples, const QualityHead& head,
                                   bool heldOut) {
  std::vector<ScoredImage> scored;
  for (const Sample& sample : samples) {
    if (sample.heldOut == heldOut) {
      scored.push_back({sample.photograph, sample.family, sample.level, sample.target,
                        applyHead(head, sample.features), sample.brisque});
    }
  }
  return scored;
}

// Held-out figures of one head fitted on part of the training photographs.
struct PartialFit {
  std::size_t photographs;
  Figures heldOut;
};

// The head fitted on the `count` consecutive folds from `first` on, scored on the held-out
// photographs.
PartialFit fitOnFolds(const std::vector<Sample>& samples,
                      const std::map<std::size_t, std::size_t>& foldOf,
                      const HeadTraining& training, std::size_t count, std::size_t first) {
  const auto inSubset = [&](std::size_t fold) { return (fold + FOLDS - first) % FOLDS < count; };
  std::size_t photographs = 0;
  for (const auto& entry : foldOf) {
    photographs += inSubset(entry.second) ? 1 : 0;
  }
  const QualityHead head = fitOn(
      samples, [&](const Sample& s) { return !s.heldOut && inSubset(foldOf.at(s.photograph)); },
      training);
  return {photographs, figuresOf(scoreSide(samples, head, true))};
}

// How the held-out figures grow with the number of training photographs: the head, with the
// chosen settings, fitted on 2, 4 and 6 consecutive folds of the cross-validation from every
// fold it can start at, and on all 7. A curve that has flattened says that more photographs of
// the same kinds would lift the figures little. The fits run on threads of their own and are
// joined in a fixed order.
void printLearningCurve(const std::vector<Sample>& samples, const HeadTraining& training) {
  const std::map<std::size_t, std::size_t> foldOf = foldsOf(samples);
  std::vector<std::pair<std::size_t, std::future<PartialFit>>> fits;
  for (const std::size_t count : {std::size_t{2}, std::size_t{4}, std::size_t{6}, FOLDS}) {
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
  for (std::size_t i = 0; i < fits.size();) {
    const std::size_t count = fits[i].first;
    double photographs = 0.0;
    std::vector<Figures> group;
    for (; i < fits.size() && fits[i].first == count; ++i) {
      const PartialFit fit = fits[i].second.get();
      photographs += static_cast<double>(fit.photographs);
      group.push_back(fit.heldOut);
    }
    // Mean, lowest and highest of one figure over the group, as table cells.
    const auto cells = [&group](double Figures::*figure, double scale, int digits,
                                const char* unit) {
      double sum = 0.0;
      double lowest = std::numeric_limits<double>::infinity();
      double highest = -lowest;
      for (const Figures& figures : group) {
        const double value = scale * (figures.*figure);
        sum += value;
        lowest = std::min(lowest, value);
        highest = std::max(highest, value);
      }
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

// How far recognising each degradation and its strength would go on its own: the same
// degradation costs different scenes different similarity, which no such score can follow.
void printLevelMeanFigures(const std::vector<ScoredImage>& training,
                           const std::vector<ScoredImage>& heldOut) {
  const std::vector<double> scores = levelMeanScores(training, heldOut);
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

void printPhotographs() {
  for (const bool heldOut : {false, true}) {
    std::cout << (heldOut ? "held-out photographs:\n" : "training photographs:\n");
    for (const Photograph& photograph : calibrationPhotographs()) {
      if (photograph.heldOut == heldOut) {
        std::cout << "  " << photograph.path << " (" << photograph.package << ")\n";
      }
    }
  }
}

void run(const std::filesystem::path& folder) {
  printPhotographs();
  SampleCollector collector;
  const auto& photographs = calibrationPhotographs();
  for (std::size_t index = 0; index < photographs.size(); ++index) {
    collector.collect(index, photographs[index]);
  }
  const HeadTraining training = chooseTraining(collector.samples());
  const QualityHead head = fitOn(
      collector.samples(), [](const Sample& sample) { return !sample.heldOut; }, training);
  std::cout << "\nfit on the training photographs:\n\n";
  printEvaluation(std::cout, scoreSide(collector.samples(), head, false), degradationFamilies());
  std::cout << "\nheld-out photographs:\n\n";
  const std::vector<ScoredImage> heldOut = scoreSide(collector.samples(), head, true);
  printEvaluation(std::cout, heldOut, degradationFamilies());
  printLevelMeanFigures(scoreSide(collector.samples(), head, false), heldOut);
  printLearningCurve(collector.samples(), training);
  std::filesystem::create_directories(folder);
  const auto definition = (folder / "image-quality.xml").string();
  const auto weights = (folder / "image-quality.bin").string();
  writeQualityNetwork(definition.c_str(), weights.c_str(), INPUT_WIDTH, INPUT_HEIGHT, head);
  checkWrittenNetwork(definition, weights, head, collector.checkImages());
  std::cout << "written: " << definition << ", " << weights << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Builds and calibrates the default image-quality network."};
  std::string folder = "models";
  app.add_option("--output", folder, "folder the network files are written to");
  CLI11_PARSE(app, argc, argv);
  try {
    run(folder);
  } catch (const std::exception& error) {
    std::cerr << "vyr-quality-model: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
