// Soak run of one image-quality tagger shared by 16 threads: 10,000 annotations of sample
// photographs of many sizes and both orientations, with the project's default network, as a
// long rating run of the host makes them. It reports the resident memory before the threads
// start, after the first 1,000 annotations (once every thread has its working memory), after
// 5,000 and at the end, which must stay flat from the second on: nothing may grow per image;
// and the number of failed annotations, which must be 0, with the rate in images per second.

#include <atomic>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <vyr/algorithms/misc/ImageWrapper.hpp>
#include <vyr/algorithms/misc/NeuralNetFactory.hpp>
#include <vyr/algorithms/misc/NeuralNetworkParameters.hpp>
#include <vyr/algorithms/segmentation/FaceImageRegion.hpp>
#include <vyr/algorithms/segmentation/RectangularImageRegion.hpp>
#include <vyr/algorithms/tagging/Tagger.hpp>

#include "support/QualityTaggerHost.hpp"
#include "support/SampleImages.hpp"

namespace {

using vyr::algorithms::misc::ImageWrapper;
using vyr::algorithms::misc::NeuralNetworkParameters;

constexpr int THREADS = 16;
constexpr int IMAGES = 10000;
constexpr int WARM_UP_IMAGES = 2 * THREADS;
const std::string LANDSCAPE = "image-quality-landscape";
const std::string PORTRAIT = "image-quality-portrait";

double residentMegabytes() {
  long pages = 0;
  long resident = 0;
  std::ifstream("/proc/self/statm") >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1e6;
}

NeuralNetworkParameters defaultNetwork(unsigned int width, unsigned int height) {
  NeuralNetworkParameters::Fields fields(
      vyr::algorithms::neural_net_interface::InferenceEngine::INTEL,
      VYR_SOURCE_DIR "/models/image-quality.xml", VYR_SOURCE_DIR "/models/image-quality.bin",
      vyr::algorithms::misc::ResizeMethod::HIGH_QUALITY_COVER,
      vyr::algorithms::misc::ColorSpace::BGR);
  fields.imageWidth = width;
  fields.imageHeight = height;
  fields.layerUsedByTagger = "quality";
  return NeuralNetworkParameters(fields);
}

// The host's set-up with the default network, and the photographs: each sample at its own
// size, halved, and turned to portrait, colour and grey.
struct Soak {
  vyr::algorithms::misc::NeuralNetFactory factory;
  std::unique_ptr<vyr::algorithms::tagging::Tagger> tagger;
  std::vector<cv::Mat> images;
  std::atomic<int> failures{0};
  double beforeMegabytes = 0.0;
  double afterThousandMegabytes = 0.0;
  double afterFiveThousandMegabytes = 0.0;

  Soak() {
    factory.setParameterMap(
        {{LANDSCAPE, defaultNetwork(384, 256)}, {PORTRAIT, defaultNetwork(256, 384)}});
    factory.setTasksMap({{{"ImageQualityTagger", "IMAGE_QUALITY_H"}, LANDSCAPE},
                         {{"ImageQualityTagger", "IMAGE_QUALITY_V"}, PORTRAIT}});
    factory.setAssignmentMap({});
    factory.setLibsPath("");
    tagger = vyr::test::createRegisteredTagger();
    tagger->setNeuralNetFactory(&factory);
    tagger->setPluginParameters(
        vyr::test::qualityParameters(VYR_SOURCE_DIR "/data/ImageQualityTags.xml"));
    tagger->loadResources();
    for (const char* name : {"baboon.jpg", "fruits.jpg", "building.jpg", "chessboard.png",
                             "board.jpg", "starry_night.jpg", "smarties.png", "HappyFish.jpg"}) {
      const cv::Mat photograph = cv::imread(vyr::test::samplePhotograph(name).string());
      if (photograph.empty()) {
        continue;
      }
      cv::Mat half;
      cv::Mat turned;
      cv::Mat grey;
      cv::resize(photograph, half, cv::Size(), 0.5, 0.5, cv::INTER_AREA);
      cv::rotate(photograph, turned, cv::ROTATE_90_CLOCKWISE);
      cv::cvtColor(photograph, grey, cv::COLOR_BGR2GRAY);
      images.insert(images.end(), {photograph, half, turned, grey});
    }
  }

  void annotate(std::size_t number) {
    try {
      ImageWrapper wrapper(images[number % images.size()]);
      wrapper.addImageRegion(
          std::make_shared<vyr::algorithms::segmentation::RectangularImageRegion>(
              vyr::test::ENTIRE_IMAGE_SEGMENTER, 0, wrapper.getNextGlobalIndex(),
              std::make_pair(0.0F, 0.0F), 1.0F, 1.0F));
      if (number % 3 == 0) {
        wrapper.addImageRegion(std::make_shared<vyr::algorithms::segmentation::FaceImageRegion>(
            vyr::test::FACE_SEGMENTER, 0, wrapper.getNextGlobalIndex(), std::make_pair(0.1F, 0.2F),
            0.2F, 0.3F, vyr::algorithms::segmentation::RegionType::FACE_4));
      }
      const auto results = tagger->annotate(wrapper);
      if (results.size() != 1 || results.front().annotations.empty()) {
        ++failures;
      }
    } catch (const std::exception& error) {
      std::fprintf(stderr, "annotation %zu failed: %s\n", number, error.what());
      ++failures;
    }
  }
};

Soak& soak() {
  static Soak shared;
  return shared;
}

void SixteenThreadsOneTagger(benchmark::State& state) {
  Soak& shared = soak();
  if (state.thread_index() == 0) {
    for (int number = 0; number < WARM_UP_IMAGES; ++number) {
      shared.annotate(static_cast<std::size_t>(number));
    }
    shared.beforeMegabytes = residentMegabytes();
  }
  // The first thread samples the memory when it reaches its share of 1,000 and of 5,000.
  constexpr std::size_t THOUSAND = 1000 / THREADS;
  constexpr std::size_t FIVE_THOUSAND = 5000 / THREADS;
  std::size_t number = static_cast<std::size_t>(state.thread_index());
  std::size_t done = 0;
  for (auto _ : state) {
    shared.annotate(number);
    number += THREADS;
    ++done;
    if (state.thread_index() == 0 && done == THOUSAND) {
      shared.afterThousandMegabytes = residentMegabytes();
    } else if (state.thread_index() == 0 && done == FIVE_THOUSAND) {
      shared.afterFiveThousandMegabytes = residentMegabytes();
    }
  }
  if (state.thread_index() == 0) {
    const double endMegabytes = residentMegabytes();
    state.counters["rss_before_MB"] = shared.beforeMegabytes;
    state.counters["rss_1000_MB"] = shared.afterThousandMegabytes;
    state.counters["rss_5000_MB"] = shared.afterFiveThousandMegabytes;
    state.counters["rss_end_MB"] = endMegabytes;
    state.counters["rss_growth_after_1000_MB"] = endMegabytes - shared.afterThousandMegabytes;
    state.counters["errors"] = shared.failures.load();
    state.counters["photographs"] = static_cast<double>(shared.images.size());
  }
  state.counters["images_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(SixteenThreadsOneTagger)
    ->Threads(THREADS)
    ->Iterations(IMAGES / THREADS)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
