// The tagger's request on a 6000 x 4000 photograph: the first call (high-quality cover resize)
// and the exact cache hit after it, each as a ratio to OpenCV's area resize to the same size
// measured in the same run.

#include <cstdio>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <vyr/algorithms/misc/ImageWrapper.hpp>

#include "support/SampleImages.hpp"

namespace {

using vyr::algorithms::misc::ColorSpace;
using vyr::algorithms::misc::ImageWrapper;
using vyr::algorithms::misc::ResizedImage;
using vyr::algorithms::misc::ResizeMethod;
using vyr::algorithms::misc::ResizeSource;

const cv::Size PHOTOGRAPH_SIZE(6000, 4000);
constexpr unsigned int TARGET_WIDTH = 384;
constexpr unsigned int TARGET_HEIGHT = 256;
// The cover of 6000 x 4000 at 384 x 256: both sides scale by 0.064.
const cv::Size COVER_SIZE(384, 256);

const cv::Mat& photograph() {
  static const cv::Mat image = [] {
    const std::string file = vyr::test::samplePhotograph("building.jpg").string();
    const cv::Mat sample = cv::imread(file, cv::IMREAD_COLOR);
    if (sample.empty()) {
      throw std::runtime_error("cannot read " + file);
    }
    cv::Mat large;
    cv::resize(sample, large, PHOTOGRAPH_SIZE, 0, 0, cv::INTER_CUBIC);
    return large;
  }();
  return image;
}

cv::Mat taggerRequest(ImageWrapper& wrapper) {
  return wrapper.getImage(TARGET_WIDTH, TARGET_HEIGHT, ResizeMethod::HIGH_QUALITY_COVER,
                          ResizeSource::FROM_CACHE, ColorSpace::BGR, true);
}

// Entries share buffers, so each distinct buffer is counted once.
double cacheBytes(const ImageWrapper& wrapper) {
  std::set<const unsigned char*> counted;
  double bytes = 0;
  for (const ResizedImage& entry : wrapper.getResizedImages()) {
    if (counted.insert(entry.image.datastart).second) {
      bytes += static_cast<double>(entry.image.dataend - entry.image.datastart);
    }
  }
  return bytes;
}

void OpenCvAreaResize(benchmark::State& state) {
  const cv::Mat& source = photograph();
  for (auto _ : state) {
    cv::Mat result;
    cv::resize(source, result, COVER_SIZE, 0, 0, cv::INTER_AREA);
    benchmark::DoNotOptimize(result.data);
  }
}

void WrapperFirstRequest(benchmark::State& state) {
  const cv::Mat& source = photograph();
  double cached = 0;
  for (auto _ : state) {
    ImageWrapper wrapper(source);
    const cv::Mat result = taggerRequest(wrapper);
    benchmark::DoNotOptimize(result.data);
    cached = cacheBytes(wrapper);
  }
  const double original = static_cast<double>(source.total() * source.elemSize());
  state.counters["cache_bytes"] = cached;
  state.counters["original_bytes"] = original;
  state.counters["cache_per_original"] = cached / original;
}

void WrapperCacheHit(benchmark::State& state) {
  ImageWrapper wrapper(photograph());
  taggerRequest(wrapper);
  for (auto _ : state) {
    const cv::Mat result = taggerRequest(wrapper);
    benchmark::DoNotOptimize(result.data);
  }
}

BENCHMARK(OpenCvAreaResize)->Unit(benchmark::kMillisecond);
BENCHMARK(WrapperFirstRequest)->Unit(benchmark::kMillisecond);
BENCHMARK(WrapperCacheHit)->Unit(benchmark::kMicrosecond);

// Keeps each benchmark's seconds per iteration so that the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    // With repetitions the mean stands for the benchmark; without, its single run.
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration || run.aggregate_name == "mean") {
        secondsPerIteration[run.run_name.function_name] =
            run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      }
    }
  }

  void printRatios() const {
    const double reference = secondsPerIteration.at("OpenCvAreaResize");
    std::printf("first request / INTER_AREA resize: %.3f\n",
                secondsPerIteration.at("WrapperFirstRequest") / reference);
    std::printf("cache hit / INTER_AREA resize: %.3g (cache hit %.3f us)\n",
                secondsPerIteration.at("WrapperCacheHit") / reference,
                secondsPerIteration.at("WrapperCacheHit") * 1e6);
  }

 private:
  std::map<std::string, double> secondsPerIteration;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatios();
  benchmark::Shutdown();
  return 0;
}
