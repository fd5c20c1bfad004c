#include "SampleCollection.hpp"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/quality.hpp>
#include <vyr/algorithms/tagging/QualityWindow.hpp>

#include "Degradations.hpp"
#include "QualityNetworkGraph.hpp"
#include "StructuralSimilarity.hpp"

namespace vyr::tools::quality_model {

namespace {

// The host decodes a JPEG file reduced by 2, 4 or 8 as long as the result still holds this
// many pixels along its longer and its shorter side (twice the network input).
constexpr int HOST_LONGER_SIDE = 2 * INPUT_WIDTH;
constexpr int HOST_SHORTER_SIDE = 2 * INPUT_HEIGHT;
constexpr const char* BRISQUE_MODEL = "/usr/share/opencv4/quality/brisque_model_live.yml";
constexpr const char* BRISQUE_RANGE = "/usr/share/opencv4/quality/brisque_range_live.yml";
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

}  // namespace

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

}  // namespace vyr::tools::quality_model
