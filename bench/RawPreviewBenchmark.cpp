// A camera RAW file rated from its embedded JPEG preview against the same JPEG on its own, both
// decoded as the host decodes them (reduced as far as they still cover LONGER x SHORTER):
// what LibRaw adds to reach the preview. bench/raw_preview.sh makes the files.
//
//   vyr_raw_preview_benchmark RAW_FILE JPEG_FILE LONGER SHORTER [benchmark options]

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>

#include "decode/ImageDecoder.hpp"
#include "support/SampleImages.hpp"

namespace {

void decodeRepeatedly(benchmark::State& state, const std::vector<std::uint8_t>& bytes,
                      const std::filesystem::path& name, const cv::Size& leastSize,
                      const std::string& expectedSource) {
  for (auto _ : state) {
    const vyr::host::DecodedImage decoded = vyr::host::decodeImageFile(bytes, name, leastSize);
    if (decoded.decodedFrom != expectedSource) {
      state.SkipWithError(("decoded from \"" + decoded.decodedFrom + "\"").c_str());
      return;
    }
    benchmark::DoNotOptimize(decoded.pixels.data);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s RAW_FILE JPEG_FILE LONGER SHORTER [benchmark options]\n",
                 argv[0]);
    return 2;
  }
  const std::filesystem::path raw = argv[1];
  const std::filesystem::path jpeg = argv[2];
  const cv::Size leastSize(std::atoi(argv[3]), std::atoi(argv[4]));
  const std::vector<std::uint8_t> rawBytes = vyr::test::readBytes(raw);
  const std::vector<std::uint8_t> jpegBytes = vyr::test::readBytes(jpeg);
  // The reference first: the JPEG file alone.
  benchmark::RegisterBenchmark("JpegFile", [&](benchmark::State& state) {
    decodeRepeatedly(state, jpegBytes, jpeg, leastSize, "");
  })->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("RawFileFromItsPreview", [&](benchmark::State& state) {
    decodeRepeatedly(state, rawBytes, raw, leastSize, "preview");
  })->Unit(benchmark::kMillisecond);
  int remaining = argc - 4;
  argv[4] = argv[0];
  benchmark::Initialize(&remaining, argv + 4);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
