// The detail view's full-resolution windows of a JPEG file (decodeJpegWindows: cropped and
// skipped scanlines) against the reduced decode the host makes for the tagger, and the whole
// decode at full size, on camera-size copies of a sample photograph (24 MP and 3 MP, quality 92).
// Each case is a separate benchmark of one thread; the ratios are read off in bench/README.md.

#include <cstdint>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "decode/ImageDecoder.hpp"
#include "decode/formats/JpegDecoder.hpp"
#include "support/SampleImages.hpp"

namespace {

// The size the default networks ask for: twice the landscape input of 384 x 256.
const cv::Size LEAST_SIZE(768, 512);
constexpr int WINDOW = 224;

std::vector<std::uint8_t> cameraJpeg(int width, int height) {
  const cv::Mat photograph = cv::imread(vyr::test::samplePhotograph("baboon.jpg").string());
  cv::Mat large;
  cv::resize(photograph, large, cv::Size(width, height), 0, 0, cv::INTER_CUBIC);
  std::vector<std::uint8_t> bytes;
  cv::imencode(".jpg", large, bytes, {cv::IMWRITE_JPEG_QUALITY, 92});
  return bytes;
}

const std::vector<std::uint8_t>& photograph(int width) {
  static const std::vector<std::uint8_t> large = cameraJpeg(6000, 4000);
  static const std::vector<std::uint8_t> small = cameraJpeg(2000, 1500);
  return width == 6000 ? large : small;
}

// Three windows as the detail view places them: beside each other in one band of rows, or
// spread over the height of the frame (the decoder skips the rows between them).
std::vector<cv::Rect> windows(int width, int height, bool spread) {
  if (!spread) {
    const int y = height / 2 - WINDOW / 2;
    return {{width / 4, y, WINDOW, WINDOW},
            {width / 2, y, WINDOW, WINDOW},
            {3 * width / 4 - WINDOW, y, WINDOW, WINDOW}};
  }
  return {{width / 5, height / 10, WINDOW, WINDOW},
          {width / 2, height / 2 - WINDOW / 2, WINDOW, WINDOW},
          {3 * width / 4, 9 * height / 10 - WINDOW, WINDOW, WINDOW}};
}

void reducedDecode(benchmark::State& state) {
  const auto& bytes = photograph(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(vyr::host::decodeImageBytes(bytes, LEAST_SIZE));
  }
}

void windowDecode(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const int height = width == 6000 ? 4000 : 1500;
  const auto& bytes = photograph(width);
  const std::vector<cv::Rect> places = windows(width, height, state.range(1) != 0);
  for (auto _ : state) {
    benchmark::DoNotOptimize(vyr::host::decodeJpegWindows(bytes, places));
  }
}

void wholeDecode(benchmark::State& state) {
  const auto& bytes = photograph(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(vyr::host::decodeImageBytes(bytes));
  }
}

BENCHMARK(reducedDecode)->Arg(6000)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(windowDecode)
    ->Args({6000, 0})
    ->Args({6000, 1})
    ->Args({2000, 0})
    ->Args({2000, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(wholeDecode)->Arg(6000)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
