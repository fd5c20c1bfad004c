#include "RatingRun.hpp"

#include <cstdlib>
#include <iostream>
#include <optional>
#include <utility>

#include <opencv2/core/utils/logger.hpp>

#include "TemporaryDirectory.hpp"
#include "configuration/ModelCacheFolder.hpp"
#include "culling/VisualHash.hpp"
#include "decode/FullResolutionSource.hpp"
#include "decode/ImageDecoder.hpp"
#include "rating/ParallelRating.hpp"

namespace vyr::host {

std::unique_ptr<QualityRater> raterFor(const HostConfiguration& configuration,
                                       const RateOptions& options, std::size_t fileCount) {
  RaterOptions raterOptions;
  raterOptions.reportFaces = options.reportFaces;
  raterOptions.concurrentRatings = workerCount(options.jobs, fileCount);
  raterOptions.engineLibraryFolder = VYR_ENGINE_LIBRARY_FOLDER;
  if (options.modelCache) {
    raterOptions.modelCacheFolder = usableModelCacheFolder(
        modelCacheFolderFor(std::getenv("XDG_CACHE_HOME"), std::getenv("HOME")));
  }
  return std::make_unique<QualityRater>(configuration, options.libraryFile, raterOptions);
}

std::uint64_t memoryBudgetFor(const RateOptions& options) {
  return options.memoryBudget ? *parseMemorySize(*options.memoryBudget) : defaultMemoryBudget();
}

void prepareWorkerThreads() {
  // The workers are the parallelism: each image's decoding, face search and resizing stays on
  // its worker's thread, so that --jobs N keeps N cores busy and no more, and workers do not
  // compete for OpenCV's thread pool.
  cv::setNumThreads(1);
  // A failure is reported by its one error line; OpenCV's own warnings would add more.
  cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
}

void warnOfUnusableTemporaryDirectory(const Console& console) {
  if (const auto warning = fallBackFromAnUnusableTemporaryDirectory()) {
    std::cerr << console.style.warning(*warning) << '\n';
  }
}

void addFrameLook(FrameLooksByFile& looks, const std::filesystem::path& file,
                  const std::vector<std::uint8_t>& bytes) {
  looks.add(file, lookOf(decodeImageFile(bytes, file, visualHashDecodingSize()).pixels));
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

WorkerRater::WorkerRater(const QualityRater& rater, MemoryBudget& budget, FrameLooksByFile* looks)
    : rater(rater), budget(budget), looks(looks), faceSegmenter(rater.makeFaceSegmenter()) {}

Rating WorkerRater::rate(const std::filesystem::path& file, std::vector<std::uint8_t> bytes,
                         const CoverSight& seeCover) const {
  lookAt(file, bytes);
  // Held until the image is rated: the decoded image lives until then, and so do the bytes
  // that its detail windows are decoded from at full resolution.
  const auto reservation = budget.reserve(decodingFootprint(bytes, rater.leastImageSize(), file) +
                                          detailWindowsFootprint(bytes, file));
  DecodedImage decoded = decodeImageFile(bytes, file, rater.leastImageSize());
  const cv::Mat& image = decoded.pixels;
  std::optional<FullResolutionSource> fullResolution;
  if (rater.detailWindowCount() > 0) {
    fullResolution = FullResolutionSource::of(bytes, file, image);
  } else {
    // The compressed file is not needed while the image is rated.
    std::vector<std::uint8_t>().swap(bytes);
  }
  const FullResolutionSource* windows = fullResolution ? &*fullResolution : nullptr;
  Rating rating = seeCover ? rater.rate(
                                 image, *faceSegmenter,
                                 [&](const cv::Mat& cover) { seeCover(image, cover); }, windows)
                           : rater.rate(image, *faceSegmenter, nullptr, windows);
  rating.decodedFrom = std::move(decoded.decodedFrom);
  return rating;
}

void WorkerRater::lookAt(const std::filesystem::path& file,
                         const std::vector<std::uint8_t>& bytes) const {
  if (looks != nullptr) {
    addFrameLook(*looks, file, bytes);
  }
}

Rating WorkerRater::ratePairedJpeg(const std::filesystem::path& jpeg) const {
  const std::vector<std::uint8_t> bytes = readImageFile(jpeg);
  const auto reservation = budget.reserve(decodingFootprint(bytes, rater.leastImageSize(), jpeg) +
                                          detailWindowsFootprint(bytes, jpeg));
  const cv::Mat image = decodeImageFile(bytes, jpeg, rater.leastImageSize()).pixels;
  const FullResolutionSource fullResolution = FullResolutionSource::of(bytes, jpeg, image);
  return rater.rate(image, *faceSegmenter, nullptr, &fullResolution);
}

std::uint64_t WorkerRater::detailWindowsFootprint(const std::vector<std::uint8_t>& bytes,
                                                  const std::filesystem::path& file) const {
  return windowCuttingFootprint(bytes, file, rater.detailWindowSize(),
                                static_cast<int>(rater.detailWindowCount()));
}

}  // namespace vyr::host
