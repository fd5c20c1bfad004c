#include "RateCommand.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ExitStatus.hpp"
#include "ProgressLine.hpp"
#include "RatingRun.hpp"
#include "RunConfiguration.hpp"
#include "StandardStreams.hpp"
#include "culling/RunGrouping.hpp"
#include "culling/ShootMarks.hpp"
#include "decode/ImageDecoder.hpp"
#include "decode/ImageFileDiscovery.hpp"
#include "output/RatingWriter.hpp"
#include "output/RunSummary.hpp"
#include "rating/BackgroundSetUp.hpp"
#include "rating/ParallelRating.hpp"
#include "rating/RawJpegPairs.hpp"
#include "store/IncrementalRating.hpp"

namespace vyr::host {

namespace {

// The star bands of the configuration with those the command line sets.
StarRatingBands starRatingBands(const RateOptions& options,
                                const HostConfiguration& configuration) {
  StarRatingBands bands = configuration.starRatings;
  if (!options.starBands.empty()) {
    float previous = 0.0F;
    for (std::size_t index = 0; index < bands.thresholds.size(); ++index) {
      if (!(options.starBands[index] > previous && options.starBands[index] < 1.0F)) {
        throw ConfigurationError("--star-bands must rise strictly between 0 and 1");
      }
      bands.thresholds[index] = previous = options.starBands[index];
    }
  }
  if (options.rejectBelow) {
    bands.rejectBelow = *options.rejectBelow;
  }
  if (bands.rejectBelow && bands.rejectBelow > bands.thresholds.front()) {
    throw ConfigurationError("the reject band must lie at most at the first star band's score");
  }
  return bands;
}

MarkingSettings markingSettings(const RateOptions& options, const StarRatingBands& bands) {
  MarkingSettings settings;
  settings.starsByRank = options.stars == "rank";
  settings.bands = bands;
  settings.flawedAsRejected = options.xmpRejects;
  settings.pickLabel = options.pickLabel;
  return settings;
}

// Marks that need the whole run hold every sidecar until the run's end.
bool marksNeedTheRun(const RateOptions& options) {
  return options.stars == "rank" || options.xmpRejects || options.pickLabel;
}

IncrementalOptions incrementalOptions(const RateOptions& options) {
  IncrementalOptions incremental;
  incremental.database = options.database;
  if (options.xmp) {
    incremental.sidecars = options.xmpNaming == "replaced" ? SidecarNaming::REPLACED_EXTENSION
                                                           : SidecarNaming::APPENDED_EXTENSION;
  }
  incremental.replaceUserRating = options.replaceStarRating;
  incremental.force = options.force;
  incremental.checkContent = options.checkContent;
  incremental.reportFaces = options.reportFaces;
  incremental.holdSidecars = options.xmp && marksNeedTheRun(options);
  return incremental;
}

// Writes the sidecars `incremental` held, marked over the whole run. A file whose sidecar
// cannot be written is an error, reported and taken out of `held` as when sidecars are
// written at once; returns how many.
std::size_t writeMarkedSidecars(IncrementalRating& incremental, std::vector<FileRating>& held,
                                const HostConfiguration& configuration,
                                const MarkingSettings& settings) {
  const std::vector<SidecarMarks> marks = shootMarks(held, configuration, settings);
  std::map<std::filesystem::path, SidecarMarks> marksByFile;
  for (std::size_t index = 0; index < held.size(); ++index) {
    marksByFile.emplace(held[index].path, marks[index]);
  }
  const std::vector<SidecarFailure> failures = incremental.writeHeldSidecars(
      [&marksByFile](const std::filesystem::path& file) { return marksByFile.at(file); });
  for (const SidecarFailure& failure : failures) {
    std::cerr << withControlCharactersEscaped("vyr: error: " + failure.file.string() + ": " +
                                              failure.error)
              << '\n';
    held.erase(std::remove_if(
                   held.begin(), held.end(),
                   [&failure](const FileRating& outcome) { return outcome.path == failure.file; }),
               held.end());
  }
  return failures.size();
}

}  // namespace

int rateFiles(const RateOptions& options, const Console& console) {
  requireStandardOutput();
  const auto started = std::chrono::steady_clock::now();
  HostConfiguration configuration = readHostConfiguration(options.configurationFile);
  configuration.starRatings = starRatingBands(options, configuration);
  warnOfUnusableTemporaryDirectory(console);
  const DiscoveredFiles discovered = discoverImageFiles(options.inputs, {options.includeHidden});
  const std::vector<std::filesystem::path>& files = discovered.images;
  console.note("configuration " + configuration.file.string() + "; " +
               std::to_string(files.size()) + " image files, " +
               std::to_string(workerCount(options.jobs, files.size())) + " at once");
  // Loading the library and compiling the networks is most of a short run: they are set up in
  // the background, beside the run's own set-up and the first files' reading, and a run over
  // unchanged files does neither. Without a store every file is rated, so they start at once;
  // with one, when a worker first meets a file to rate.
  BackgroundSetUp<QualityRater> rater([&configuration, &options, &files] {
    return raterFor(configuration, options, files.size());
  });
  // However the run ends, an error's way out included, the networks are left to the operating
  // system with the rest of the process (main): releasing the engine's networks as an error
  // unwound the run crashed sanitized runs in the engine's teardown.
  struct LeftToTheSystem {
    BackgroundSetUp<QualityRater>& rater;
    ~LeftToTheSystem() {
      try {
        rater.rethrowFailure();
      } catch (...) {
        // A failed set-up left nothing to keep; the run has reported it already.
      }
      static_cast<void>(rater.release());
    }
  } leftToTheSystem{rater};
  if (!options.database || options.force) {
    rater.start();
  }
  IncrementalRating incremental(configuration, incrementalOptions(options));
  incremental.prepareSidecars(files);
  OutputColumns columns = outputColumnsFor(configuration, options.reportFaces, files);
  columns.groups = options.grouping;
  // The output begins with the first outcome delivered or at the run's end, so that a rater
  // that cannot be set up fails the run before anything is written; the skipped files come
  // first.
  std::unique_ptr<RatingWriter> writer;
  const auto output = [&]() -> RatingWriter& {
    if (!writer) {
      writer = makeRatingWriter(outputFormatFromName(options.format), std::cout, STANDARD_OUTPUT,
                                columns);
      for (const SkippedFile& skipped : discovered.skipped) {
        writer->writeUnrated(skipped.path, std::string(skipReasonName(skipped.reason)), {});
      }
    }
    return *writer;
  };
  prepareWorkerThreads();

  ProgressLine progress(std::cerr, console.progress, files.size());
  std::size_t delivered = 0;
  std::size_t failed = 0;
  MemoryBudget budget(memoryBudgetFor(options));
  // A camera's RAW+JPEG pair is rated once, from the JPEG file; each file gets the rating.
  PairedRatings pairs(rawJpegPairs(files));
  RunSummary summary;
  std::atomic<std::size_t> unchanged{0};
  FrameLooksByFile looks;
  const bool grouping = options.grouping;
  const bool holdRows = grouping || incrementalOptions(options).holdSidecars;
  // The files whose looks the store keeps already; every other rated file's look is kept once
  // the run is grouped.
  std::mutex keptMutex;  // guards kept
  std::set<std::filesystem::path> kept;
  const auto reuse = [&incremental, &looks, &unchanged, &keptMutex, &kept,
                      grouping](const std::filesystem::path& file) -> std::optional<Rating> {
    std::optional<StoredRating> stored = incremental.reuse(file);
    if (!stored) {
      return std::nullopt;
    }
    ++unchanged;
    if (grouping && stored->look) {
      looks.add(file, {stored->look->hash, stored->look->sharpness});
      looks.addCaptureTime(file, stored->look->captureTime);
      const std::lock_guard lock(keptMutex);
      kept.insert(file);
    } else if (grouping) {
      addFrameLook(looks, file, readImageFile(file));
    }
    return std::move(stored->rating);
  };
  const auto makeRater = [&rater, &incremental, &looks, &budget, &pairs, reuse,
                          grouping]() -> FileRater {
    // The worker's own rater, made on its first file to rate, once the shared rater is set up.
    auto worker = std::make_shared<std::optional<WorkerRater>>();
    const auto workerRater = [&rater, &looks, &budget, grouping, worker]() -> const WorkerRater& {
      if (!*worker) {
        worker->emplace(rater.get(), budget, grouping ? &looks : nullptr);
      }
      return **worker;
    };
    return [&rater, &incremental, &pairs, reuse, workerRater](const std::filesystem::path& file) {
      if (auto stored = reuse(file)) {
        return *stored;
      }
      rater.start();
      return incremental.rate(file, [&](std::vector<std::uint8_t> bytes) {
        const WorkerRater& worker = workerRater();
        if (const std::filesystem::path* jpeg = pairs.pairedJpeg(file)) {
          worker.lookAt(file, bytes);
          return pairs.rateOnce(*jpeg, [&] { return worker.ratePairedJpeg(*jpeg); });
        }
        return worker.rate(file, std::move(bytes));
      });
    };
  };
  for (const SkippedFile& skipped : discovered.skipped) {
    summary.countSkipped(skipped);
  }
  // A file's group and its marks by rank need every file's rating, so the rows are then held
  // until the last file is rated, and written in the files' order; failures, and the files not
  // rated, are reported at once.
  std::vector<FileRating> held;
  const auto deliver = [&](const FileRating& outcome) {
    if (!outcome.rating) {
      // A rater that could not be set up fails the run, not the file.
      rater.rethrowFailure();
    }
    summary.countOutcome(outcome);
    if (outcome.rating && holdRows) {
      held.push_back(outcome);
    } else if (outcome.rating) {
      // Rows may go to the terminal the progress line is on: it makes room for each.
      progress.clear();
      output().write(outcome);
    } else {
      ++failed;
      output().writeUnrated(
          outcome.path, outcome.skipReason.empty() ? "failed" : outcome.skipReason, outcome.error);
      progress.message(console.style.error(outcome.path.string() + ": " + outcome.error));
    }
    progress.update(++delivered);
  };
  rateInOrder(files, options.jobs, makeRater, deliver);
  progress.finish();
  if (grouping) {
    groupRatedFiles(held, configuration, looks, options.groupingSettings);
  }
  if (incrementalOptions(options).holdSidecars) {
    failed += writeMarkedSidecars(incremental, held, configuration,
                                  markingSettings(options, configuration.starRatings));
  }
  for (const FileRating& outcome : held) {
    output().write(outcome);
  }
  output().finish();
  incremental.finish();
  if (grouping && options.database) {
    std::vector<std::pair<std::filesystem::path, StoredLook>> newLooks;
    for (const FileRating& outcome : held) {
      const std::optional<FrameLook> look = looks.find(outcome.path);
      if (look && kept.count(outcome.path) == 0) {
        newLooks.emplace_back(outcome.path, StoredLook{look->hash, look->sharpness,
                                                       looks.captureTimeOf(outcome.path)});
      }
    }
    incremental.keepLooks(newLooks);
  }
  summary.setUnchanged(unchanged);
  // Off a terminal, a run that rated everything it found says nothing more; one that did not
  // accounts for every file, unless --quiet.
  if (console.summary) {
    std::cerr << withControlCharactersEscaped(summary.text(secondsSince(started))) << '\n';
  } else if (!console.quiet && !summary.ratedEverything()) {
    std::cerr << withControlCharactersEscaped(summary.text()) << '\n';
  }
  if (summary.foundNoImage()) {
    return NO_IMAGE_FOUND;
  }
  return failed == 0 ? ALL_RATED : SOME_FAILED;
}

}  // namespace vyr::host
