#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include <opencv2/core.hpp>

#include "CommandOptions.hpp"
#include "Console.hpp"
#include "culling/FrameLook.hpp"
#include "faces/FaceSegmenter.hpp"
#include "rating/FileRating.hpp"
#include "rating/MemoryBudget.hpp"
#include "rating/QualityRater.hpp"

namespace vyr::host {

/// The rater of a run of `vyr rate` or `vyr report` over `fileCount` files, as its options
/// ask: faces, workers, the engine's plug-ins and the user's model cache.
std::unique_ptr<QualityRater> raterFor(const HostConfiguration& configuration,
                                       const RateOptions& options, std::size_t fileCount);

/// The budget --memory-budget sets, else the machine's default; the option was checked when
/// the command line was read.
std::uint64_t memoryBudgetFor(const RateOptions& options);

/// Before a run's workers start: each keeps its work on its own thread, and OpenCV is silent.
void prepareWorkerThreads();

/// Warns on the console when the temporary directory is unusable and the run falls back.
void warnOfUnusableTemporaryDirectory(const Console& console);

/// Looks at the file's picture for grouping, in a decoding of its bytes that is the same
/// whether the file is rated or its stored rating reused.
void addFrameLook(FrameLooksByFile& looks, const std::filesystem::path& file,
                  const std::vector<std::uint8_t>& bytes);

double secondsSince(std::chrono::steady_clock::time_point start);

/// What one worker of `vyr rate` or `vyr report` does with an image file, over the rater all
/// workers share: it takes the file's frame look for grouping, decodes it within the run's
/// memory budget and rates it. Each worker has its own, since a face cascade is not to be
/// shared between threads; copies share the worker's face segmenter.
class WorkerRater {
 public:
  /// Sees the decoded image and the rater's cover resize of it (QualityRater::rate).
  using CoverSight = std::function<void(const cv::Mat& image, const cv::Mat& cover)>;

  /// `looks`, when given, receives each file's frame look.
  WorkerRater(const QualityRater& rater, MemoryBudget& budget, FrameLooksByFile* looks);

  /// Rates `file` from its bytes, which are released once the image is decoded.
  Rating rate(const std::filesystem::path& file, std::vector<std::uint8_t> bytes,
              const CoverSight& seeCover = nullptr) const;

  /// Takes the frame look of `file` from its bytes alone, for a file not rated from them.
  void lookAt(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes) const;

  /// Rates the JPEG file of a RAW+JPEG pair, read afresh.
  Rating ratePairedJpeg(const std::filesystem::path& jpeg) const;

 private:
  // What cutting the detail view's windows from a file's bytes adds to its decoding.
  std::uint64_t detailWindowsFootprint(const std::vector<std::uint8_t>& bytes,
                                       const std::filesystem::path& file) const;

  const QualityRater& rater;
  MemoryBudget& budget;
  FrameLooksByFile* looks;
  std::shared_ptr<FaceSegmenter> faceSegmenter;
};

}  // namespace vyr::host
