// Builds the default image-quality network and the host's detail network: computes the
// network's own features and those of a pretrained network's early layers on graded degradations
// of real photographs (at the network's cover size, at their own size and at scales between),
// fits the head to multi-scale SSIM targets and one head per cause to the strength of the cause
// on the training photographs, fits the detail network on the most detailed window of each copy
// at the host's decoding resolution and the share of its score, evaluates everything against
// the landed network and BRISQUE on the held-out photographs and writes both networks as IR.

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <functional>
#include <future>
#include <iomanip>
#include <iostream>
#include <limits>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <tuple>

#include <CLI/CLI.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/quality.hpp>
#include <vyr/algorithms/tagging/QualityWindow.hpp>

#include "Degradations.hpp"
#include "Evaluation.hpp"
#include "HeadFitting.hpp"
#include "PhotographSet.hpp"
#include "QualityNetworkGraph.hpp"
#include "ReportedCauses.hpp"
#include "StructuralSimilarity.hpp"

namespace {

using namespace vyr::tools::quality_model;

// The landscape input; the portrait network is the same files reshaped to the transpose.
constexpr int INPUT_WIDTH = 384;
constexpr int INPUT_HEIGHT = 256;
// The detail network's input: a square window of the photograph at the resolution the host
// decodes it at, where the photograph has most detail.
constexpr int DETAIL_SIDE = 256;
// The host decodes a JPEG file reduced by 2, 4 or 8 as long as the result still holds this
// many pixels along its longer and its shorter side (twice the network input).
constexpr int HOST_LONGER_SIDE = 2 * INPUT_WIDTH;
constexpr int HOST_SHORTER_SIDE = 2 * INPUT_HEIGHT;
constexpr const char* BRISQUE_MODEL = "/usr/share/opencv4/quality/brisque_model_live.yml";
constexpr const char* BRISQUE_RANGE = "/usr/share/opencv4/quality/brisque_range_live.yml";

// How a copy was degraded: at the cover size of the network input (each level then is the same
// step at the input for every photograph), at the photograph's own size (as real defects happen,
// JPEG at file size), or at a random scale between the two (training only).
enum class View { COVER, OWN_SIZE, RANDOM_SCALE };

// The causes each degradation family carries.
std::vector<std::size_t> causesOf(const std::string& family) {
  static const std::map<std::string, std::vector<std::size_t>> causes = {
      {"gaussian blur", {0}}, {"motion blur", {0}},     {"gaussian noise", {1}},
      {"jpeg", {2}},          {"under-exposure", {3}},  {"over-exposure", {4}},
      {"contrast loss", {5}}, {"blur + noise", {0, 1}}, {"dark + noise", {3, 1}},
      {"blur + jpeg", {0, 2}}};
  return family.empty() ? std::vector<std::size_t>{} : causes.at(family);
}

// The network's score is on the scale 1 - (1 - t)^SCALE_EXPONENT of the multi-scale SSIM t:
// the copies a viewer can hardly tell from their photograph, crowded between 0.98 and 1 in t,
// spread over 0.62 to 1, so that a printed score with three decimals still orders the best
// photographs of a library instead of printing most of them as 1.000.
constexpr double SCALE_EXPONENT = 0.25;

double onScoreScale(double target) {
  return 1.0 - std::pow(std::clamp(1.0 - target, 0.0, 1.0), SCALE_EXPONENT);
}

// The strength of a copy's causes: the square root of how much of the similarity to its
// pristine photograph the degradation took (0.1 for a similarity of 0.99, 0.32 for 0.9, 0.71
// for 0.5), so that a degradation too slight to see at the network input (a mild blur of a large
// photograph) counts as barely there.
double causeStrength(double target) { return std::sqrt(std::clamp(1.0 - target, 0.0, 1.0)); }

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

// Largest difference allowed between the written network's score and the head's score computed
// in double precision: the network folds the standardisation into 32-bit weights.
constexpr double SCORE_TOLERANCE = 1e-4;
// Level of the degraded copies kept for that check; every family has it.
constexpr int CHECK_LEVEL = 3;

cv::Mat loadPhotograph(const std::string& path) {
  cv::Mat photograph = cv::imread(path, cv::IMREAD_COLOR);
  if (photograph.empty()) {
    throw std::runtime_error("cannot read photograph " + path +
                             " (a fetched one: run scripts/fetch_calibration_photographs.py)");
  }
  return photograph;
}

// The photograph at a scale drawn log-uniformly between the cover size of the network input and
// its own size.
cv::Mat atRandomScale(const cv::Mat& photograph, unsigned seed) {
  const double coverScale = std::max(static_cast<double>(INPUT_WIDTH) / photograph.cols,
                                     static_cast<double>(INPUT_HEIGHT) / photograph.rows);
  if (coverScale >= 1.0) {
    return photograph;
  }
  cv::RNG generator(seed);
  const double scale = std::exp(generator.uniform(std::log(coverScale), 0.0));
  cv::Mat scaled;
  cv::resize(
      photograph, scaled,
      cv::Size(std::max(INPUT_WIDTH, static_cast<int>(std::lround(scale * photograph.cols))),
               std::max(INPUT_HEIGHT, static_cast<int>(std::lround(scale * photograph.rows)))),
      0.0, 0.0, cv::INTER_AREA);
  return scaled;
}

// The image as the host has it after decoding: a JPEG file (or a copy made at some size, as a
// camera would have written it) reduced by the largest of 2, 4 and 8 that leaves it at least
// the host's least size, as the JPEG decoder reduces it (sides rounded up); any other file at
// its own size. An area resize stands in for the decoder's reduction.
cv::Mat atHostResolution(const cv::Mat& image, bool decodedReduced) {
  const int longer = std::max(image.cols, image.rows);
  const int shorter = std::min(image.cols, image.rows);
  int factor = 1;
  for (const int candidate : {8, 4, 2}) {
    if (decodedReduced && (longer + candidate - 1) / candidate >= HOST_LONGER_SIDE &&
        (shorter + candidate - 1) / candidate >= HOST_SHORTER_SIDE) {
      factor = candidate;
      break;
    }
  }
  if (factor == 1) {
    return image;
  }
  cv::Mat reduced;
  cv::resize(image, reduced,
             cv::Size((image.cols + factor - 1) / factor, (image.rows + factor - 1) / factor), 0.0,
             0.0, cv::INTER_AREA);
  return reduced;
}

bool isJpegFile(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension == ".jpg" || extension == ".jpeg";
}

// The samples and check images of one photograph.
struct Collected {
  std::vector<Sample> samples;
  std::vector<CheckImage> checkImages;
  std::vector<CheckImage> detailCheckImages;
};

// Computes the samples of photographs, one at a time; each worker owns its networks.
class SampleCollector {
 public:
  SampleCollector(const std::filesystem::path& landedFolder,
                  const std::filesystem::path& pretrainedFeatures)
      : extractor(NetworkRunner::features(INPUT_WIDTH, INPUT_HEIGHT)),
        detailExtractor(NetworkRunner::features(DETAIL_SIDE, DETAIL_SIDE)),
        landed(NetworkRunner::read((landedFolder / "image-quality.xml").string().c_str(),
                                   (landedFolder / "image-quality.bin").string().c_str())),
        brisque(cv::quality::QualityBRISQUE::create(BRISQUE_MODEL, BRISQUE_RANGE)) {
    if (!pretrainedFeatures.empty()) {
      if (!std::filesystem::exists(pretrainedFeatures)) {
        throw std::runtime_error("no pretrained feature network " + pretrainedFeatures.string() +
                                 " (run scripts/pretrained_features.py " +
                                 pretrainedFeatures.string() + ")");
      }
      pretrained = NetworkRunner::read(
          pretrainedFeatures.string().c_str(),
          std::filesystem::path(pretrainedFeatures).replace_extension(".bin").string().c_str());
    }
  }

  // The held-out photographs are seen at the cover size and at their own size; the training
  // photographs at random scales as well, so that the head learns from both protocols and what
  // lies between.
  Collected collect(std::size_t index, const Photograph& photograph) {
    Collected result;
    const cv::Mat own = loadPhotograph(photograph.path);
    std::vector<View> views = {View::COVER, View::OWN_SIZE};
    if (!photograph.heldOut) {
      views.push_back(View::RANDOM_SCALE);
    }
    for (const View view : views) {
      // Each view has seeds of its own, a thousand per photograph.
      const unsigned viewSeed = static_cast<unsigned>(1000 * index + 300 * static_cast<int>(view));
      // Preparing the cover-sized photograph again resizes by the factor 1, which leaves it as
      // it is.
      const cv::Mat original = view == View::COVER ? coverForNetwork(own, INPUT_WIDTH, INPUT_HEIGHT)
                               : view == View::OWN_SIZE ? own
                                                        : atRandomScale(own, viewSeed + 299U);
      const cv::Mat pristine = prepareForNetwork(original, INPUT_WIDTH, INPUT_HEIGHT);
      // The photograph once more as the host decodes it, for the detail view.
      const bool reduced = view != View::COVER && isJpegFile(photograph.path);
      const cv::Mat hostPristine = atHostResolution(original, reduced);
      Sample sample{index, view, "", 0, photograph.heldOut, 1.0, {}, 0.0, 0.0, {}, 1.0};
      addDetail(result, sample, hostPristine, hostPristine);
      add(result, std::move(sample), pristine);
      const auto& all = degradations();
      for (std::size_t d = 0; d < all.size(); ++d) {
        const cv::Mat degraded = degrade(original, all[d], viewSeed + static_cast<unsigned>(d));
        const cv::Mat prepared = prepareForNetwork(degraded, INPUT_WIDTH, INPUT_HEIGHT);
        Sample copy{index,
                    view,
                    all[d].family,
                    all[d].level,
                    photograph.heldOut,
                    multiScaleStructuralSimilarity(prepared, pristine),
                    {},
                    0.0,
                    0.0,
                    {},
                    0.0};
        addDetail(result, copy, atHostResolution(degraded, reduced), hostPristine);
        add(result, std::move(copy), prepared);
      }
    }
    return result;
  }

 private:
  // The detail window of a copy as the host places it (on the copy itself, guided by its cover
  // resize; no faces here), its features, and its similarity to the same window of the pristine
  // photograph at the same resolution.
  void addDetail(Collected& result, Sample& sample, const cv::Mat& hostCopy,
                 const cv::Mat& hostPristine) {
    const cv::Size side(DETAIL_SIDE, DETAIL_SIDE);
    // The host keeps the whole image's score for an image smaller than the window: no detail.
    if (hostCopy.cols < DETAIL_SIDE || hostCopy.rows < DETAIL_SIDE) {
      return;
    }
    const cv::Rect window = vyr::algorithms::tagging::qualityDetailWindow(
        coverForNetwork(hostCopy, INPUT_WIDTH, INPUT_HEIGHT), hostCopy.size(), side, std::nullopt);
    const cv::Mat detail = hostCopy(window).clone();
    if (sample.level != 0) {
      sample.detailTarget = multiScaleStructuralSimilarity(detail, hostPristine(window).clone());
    }
    std::vector<float> planar = toPlanarFloats(detail);
    sample.detailFeatures = detailExtractor->run(planar);
    if (sample.heldOut && sample.view == View::COVER &&
        (sample.level == 0 || sample.level == CHECK_LEVEL)) {
      result.detailCheckImages.push_back({planar, sample.detailFeatures});
    }
  }

  void add(Collected& result, Sample sample, const cv::Mat& prepared) {
    sample.brisque = brisque->compute(prepared)[0];
    std::vector<float> planar = toPlanarFloats(prepared);
    sample.features = extractor->run(planar);
    if (pretrained) {
      const std::vector<float> more = pretrained->run(planar);
      sample.features.insert(sample.features.end(), more.begin(), more.end());
    }
    sample.landed = landed->run(planar).at(0);
    // Pristine and strongly degraded held-out images span the range of scores, so a head written
    // wrongly cannot hide in the saturated end of the sigmoid.
    if (sample.heldOut && sample.view == View::COVER &&
        (sample.level == 0 || sample.level == CHECK_LEVEL)) {
      result.checkImages.push_back({planar, sample.features});
    }
    result.samples.push_back(std::move(sample));
  }

  std::unique_ptr<NetworkRunner> extractor;
  std::unique_ptr<NetworkRunner> detailExtractor;
  std::unique_ptr<NetworkRunner> landed;
  std::unique_ptr<NetworkRunner> pretrained;
  cv::Ptr<cv::quality::QualityBRISQUE> brisque;
};

// Photographs are collected on workers of their own, each taking the next photograph in turn;
// the results are joined in the photographs' order, so nothing depends on the workers' timing.
// A handful of workers: a degraded copy of the largest photographs takes a quarter of a
// gigabyte of working memory.
constexpr std::size_t COLLECTING_WORKERS = 6;

Collected collectAll(const std::vector<Photograph>& photographs,
                     const std::filesystem::path& landedFolder,
                     const std::filesystem::path& pretrainedFeatures) {
  std::vector<Collected> perPhotograph(photographs.size());
  std::atomic<std::size_t> next{0};
  std::vector<std::future<void>> workers;
  for (std::size_t w = 0; w < COLLECTING_WORKERS; ++w) {
    workers.push_back(std::async(std::launch::async, [&] {
      SampleCollector collector(landedFolder, pretrainedFeatures);
      for (std::size_t i = next++; i < photographs.size(); i = next++) {
        perPhotograph[i] = collector.collect(i, photographs[i]);
      }
    }));
  }
  for (auto& worker : workers) {
    worker.get();
  }
  Collected all;
  for (Collected& one : perPhotograph) {
    all.samples.insert(all.samples.end(), one.samples.begin(), one.samples.end());
    all.checkImages.insert(all.checkImages.end(), one.checkImages.begin(), one.checkImages.end());
    all.detailCheckImages.insert(all.detailCheckImages.end(), one.detailCheckImages.begin(),
                                 one.detailCheckImages.end());
  }
  return all;
}

// Runs the written network on the kept images and compares it with the head.
void checkWrittenNetwork(const std::string& definition, const std::string& weights,
                         const QualityHead& head, const std::vector<QualityHead>& causeHeads,
                         const std::vector<CheckImage>& images) {
  auto network = NetworkRunner::read(definition.c_str(), weights.c_str());
  double largest = 0.0;
  double lowest = 1.0;
  double highest = 0.0;
  for (const CheckImage& image : images) {
    const std::vector<float> outputs = network->run(image.planarBgr);
    if (outputs.size() != 1 + causeHeads.size()) {
      throw std::runtime_error("the written network does not have the score and every cause");
    }
    const double fitted = applyHead(head, image.features);
    largest = std::max(largest, std::abs(static_cast<double>(outputs[0]) - fitted));
    for (std::size_t cause = 0; cause < causeHeads.size(); ++cause) {
      largest = std::max(largest, std::abs(static_cast<double>(outputs[1 + cause]) -
                                           applyHead(causeHeads[cause], image.features)));
    }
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

// The copies of one photograph in one view: the series whose order the ranking loss and the pair
// order look at. Views are never compared with each other.
std::size_t seriesOf(const Sample& sample) {
  return 3 * sample.photograph + static_cast<std::size_t>(sample.view);
}

// The target on the score's scale. The landed network scores on the target's own scale, which
// lowers its Pearson correlation here but not its order.
ScoredImage scoredOf(const Sample& sample, double score) {
  return {seriesOf(sample), sample.family, sample.level, onScoreScale(sample.target), score,
          sample.brisque,   sample.landed};
}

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

std::vector<ScoredImage> scoreSide(const std::vector<Sample>& samples, const QualityHead& head,
                                   bool heldOut) {
  std::vector<ScoredImage> scored;
  for (const Sample& sample : samples) {
    if (sample.heldOut == heldOut) {
      scored.push_back(scoredOf(sample, applyHead(head, sample.features)));
    }
  }
  return scored;
}

// The held-out images of one view.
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

// The detail view's samples: each copy with the features and the target of its detail window.
// Copies of photographs smaller than the window have none.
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

// A copy's place among all: its series, family and level.
using CopyKey = std::tuple<std::size_t, std::string, int>;

CopyKey keyOf(const ScoredImage& image) { return {image.photograph, image.family, image.level}; }

// The score the host reports with a detail network: its score and the whole image's, mixed.
double mixedScore(double whole, double detail, double detailWeight) {
  return (1.0 - detailWeight) * whole + detailWeight * detail;
}

// A head's output on the target's own scale, moved to the score's scale as the network does.
double onScoreScaleOf(double output, const HeadTraining& training) {
  return 1.0 -
         std::pow(std::clamp(1.0 - output, 0.0, 1.0), SCALE_EXPONENT / training.targetExponent);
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

// The held-out images of one view scored by the detail head alone, and mixed with the whole
// image's score as the host reports it.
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
      scored.push_back(
          scoredOf(sample, detailWeight < 0.0 ? detail : mixedScore(whole, detail, detailWeight)));
    }
  }
  return scored;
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

// How well each cause output tells the held-out copies of its own families (the single family
// and the combinations that carry the cause) from the other copies and the pristine
// photographs, in one view.
void printCauseDetection(const std::vector<Sample>& samples,
                         const std::vector<QualityHead>& causeHeads, View view) {
  std::cout << "\n| cause | positives | negatives | ROC AUC |\n|---|---|---|---|\n";
  for (std::size_t cause = 0; cause < reportedCauses().size(); ++cause) {
    std::vector<double> positives;
    std::vector<double> negatives;
    for (const Sample& sample : samples) {
      if (sample.heldOut && sample.view == view) {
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

void printPhotographs(const std::vector<Photograph>& photographs) {
  for (const bool heldOut : {false, true}) {
    std::cout << (heldOut ? "held-out photographs:\n" : "training photographs:\n");
    for (const Photograph& photograph : photographs) {
      if (photograph.heldOut == heldOut) {
        std::cout << "  " << photograph.path << " (" << photograph.package << ")\n";
      }
    }
  }
}

void run(const std::filesystem::path& photographList, const std::filesystem::path& fetchedFolder,
         const std::filesystem::path& folder, const std::filesystem::path& pretrainedFeatures) {
  const std::vector<Photograph> photographs =
      readCalibrationPhotographs(photographList, fetchedFolder);
  printPhotographs(photographs);
  // The landed network is read before the new one is written over it.
  const Collected collected = collectAll(photographs, folder, pretrainedFeatures);
  const std::vector<Sample>& samples = collected.samples;
  const HeadTraining training = chooseTraining(samples);
  QualityHead head = fitOn(
      samples, [](const Sample& sample) { return !sample.heldOut; }, training);
  // Fitted, the head scores on the target's own scale; the network scores on the score scale.
  head.scoreExponent = static_cast<float>(SCALE_EXPONENT / training.targetExponent);
  const std::vector<QualityHead> causeHeads = fitCauseHeads(samples);
  const std::vector<Sample> detailSamples = detailSamplesOf(samples);
  const double detailWeight = chooseDetailWeight(samples, detailSamples, training);
  QualityHead detailHead = fitOn(
      detailSamples, [](const Sample& sample) { return !sample.heldOut; }, training);
  detailHead.scoreExponent = head.scoreExponent;
  std::cout << "\nfit on the training photographs (cover size and random scales):\n\n";
  printEvaluation(std::cout, scoreSide(samples, head, false), degradationFamilies());
  for (const auto& [view, name] : {std::pair{View::OWN_SIZE, "degraded at their own size"},
                                   std::pair{View::COVER, "degraded at the cover size"}}) {
    std::cout << "\nheld-out photographs, " << name << ":\n\n";
    const std::vector<ScoredImage> heldOut = scoreView(samples, head, view);
    printEvaluation(std::cout, heldOut, degradationFamilies());
    printLevelMeanFigures(scoreSide(samples, head, false), heldOut);
    printCauseDetection(samples, causeHeads, view);
    std::cout << "\nthe same, the detail network alone (its window at the host's resolution):\n\n";
    printEvaluation(std::cout, scoreDetailView(samples, head, detailHead, -1.0, view),
                    degradationFamilies());
    std::cout << "\nthe same, the reported score (detail weight " << detailWeight << "):\n\n";
    printEvaluation(std::cout, scoreDetailView(samples, head, detailHead, detailWeight, view),
                    degradationFamilies());
  }
  printLearningCurve(samples, training);
  std::filesystem::create_directories(folder);
  const auto definition = (folder / "image-quality.xml").string();
  const auto weights = (folder / "image-quality.bin").string();
  writeQualityNetwork(definition.c_str(), weights.c_str(), INPUT_WIDTH, INPUT_HEIGHT, head,
                      causeHeads, pretrainedFeatures.string());
  checkWrittenNetwork(definition, weights, head, causeHeads, collected.checkImages);
  std::cout << "written: " << definition << ", " << weights << ", " << writeCauseList(definition)
            << "\n";
  const auto detailDefinition = (folder / "image-quality-detail.xml").string();
  const auto detailWeights = (folder / "image-quality-detail.bin").string();
  writeQualityNetwork(detailDefinition.c_str(), detailWeights.c_str(), DETAIL_SIDE, DETAIL_SIDE,
                      detailHead, {});
  checkWrittenNetwork(detailDefinition, detailWeights, detailHead, {}, collected.detailCheckImages);
  std::cout << "written: " << detailDefinition << ", " << detailWeights
            << "; the host's detail weight: " << detailWeight << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Builds and calibrates the default image-quality network."};
  std::string photographs = "data/calibration-photographs.tsv";
  std::string fetched = "build/calibration-photographs";
  std::string folder = "models";
  app.add_option("--photographs", photographs, "the list of calibration photographs");
  app.add_option("--fetched-photographs", fetched,
                 "folder scripts/fetch_calibration_photographs.py fetched the photographs of "
                 "registry packages into");
  app.add_option("--output", folder,
                 "folder the network files are written to; the network it holds is evaluated "
                 "beside the new one");
  std::string pretrained = "build/pretrained/pose-features.xml";
  app.add_option("--pretrained-features", pretrained,
                 "the feature network (IR) of a pretrained network's early layers that "
                 "scripts/pretrained_features.py writes; its outputs join the network's own "
                 "features and the written network holds it; empty for none");
  CLI11_PARSE(app, argc, argv);
  try {
    run(photographs, fetched, folder, pretrained);
  } catch (const std::exception& error) {
    std::cerr << "vyr-quality-model: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
