/*
 * Builds the contact sheet of photographs, either from ratings made now or from those of a results
 * store. Both routes prepare a list of files and a factory of file raters and hand them to
 * writeSheet, which runs them, collects the outcomes, groups them if asked and writes the page.
 * The raters and the delivery meet in the shared thumbnails and frame looks, which live in the
 * calling function and so outlast the run. A failed file keeps its entry on the sheet and changes
 * the exit status to SOME_FAILED.
 */
#include "ReportCommand.hpp"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ExitStatus.hpp"
#include "ProgressLine.hpp"
#include "RatingRun.hpp"
#include "RunConfiguration.hpp"
#include "culling/RunGrouping.hpp"
#include "decode/ImageDecoder.hpp"
#include "decode/ImageFileDiscovery.hpp"
#include "output/ContactSheet.hpp"
#include "output/ContactSheetFile.hpp"
#include "output/RatingWriter.hpp"
#include "output/RunSummary.hpp"
#include "output/Thumbnail.hpp"
#include "rating/ParallelRating.hpp"
#include "store/StoreDatabase.hpp"
#include "store/StoredRatingView.hpp"
#include "store/StoredRatings.hpp"

namespace vyr::host {

namespace {

// Runs `makeRater` over `files` and writes the contact sheet of the outcomes, with the
// thumbnails the raters leave in `thumbnails`.
int writeSheet(const std::vector<std::filesystem::path>& files, const RateOptions& options,
               const HostConfiguration& configuration, ContactSheetFile& page,
               const std::function<FileRater()>& makeRater, ThumbnailsByFile& thumbnails,
               const FrameLooksByFile& looks, const Console& console) {
  // The time for the summary also covers the grouping and the writing of the page, but not the
  // search for files or the loading of the store, which come before this call.
  const auto started = std::chrono::steady_clock::now();
  prepareWorkerThreads();

  ProgressLine progress(std::cerr, console.progress, files.size());
  std::vector<ContactSheetEntry> entries;
  std::size_t failed = 0;
  RunSummary summary;
  const auto deliver = [&](const FileRating& outcome) {
    summary.countOutcome(outcome);
    if (!outcome.rating) {
      ++failed;
      progress.message(console.style.error(outcome.path.string() + ": " + outcome.error));
    }
    // Each thumbnail goes to its file as its photograph is delivered, so that a run holds only
    // the thumbnails of the photographs rated out of order.
    std::optional<ThumbnailLink> thumbnail;
    // Nothing is taken for a file that failed before its thumbnail was made; its entry then has no
    // link.
    if (auto made = thumbnails.take(outcome.path)) {
      thumbnail = page.addThumbnail(*made);
    }
    // Failed files get an entry too, so entries.size() is the number of files done. isRejected is
    // asked only when there is a rating to dereference.
    entries.push_back({outcome, std::move(thumbnail), modificationTime(outcome.path),
                       outcome.rating && isRejected(*outcome.rating, configuration)});
    progress.update(entries.size());
  };
  rateInOrder(files, options.jobs, makeRater, deliver);
  // Ends the progress display before the lines below go to the same stream.
  progress.finish();
  if (options.grouping) {
    // groupRatedFiles takes the outcomes of the whole run at once, so it waits for the last
    // delivery. It works on copies, and the groups are brought back by index, which relies on the
    // outcomes keeping their order and number.
    std::vector<FileRating> outcomes;
    for (const ContactSheetEntry& entry : entries) {
      outcomes.push_back(entry.outcome);
    }
    groupRatedFiles(outcomes, configuration, looks, options.groupingSettings);
    for (std::size_t index = 0; index < entries.size(); ++index) {
      entries[index].outcome.group = outcomes[index].group;
    }
  }
  ContactSheetSettings settings;
  settings.lowThreshold = configuration.lowQuality.threshold;
  settings.highThreshold = configuration.highQuality.threshold;
  settings.created = currentTimeText();
  if (configuration.causes) {
    for (const CauseTag& cause : configuration.causes->tags) {
      settings.causes.push_back({cause.name, cause.threshold});
    }
  }
  // Written after the grouping, so that the entries already carry their groups.
  page.write(entries, settings);
  if (!console.quiet) {
    std::cerr << withControlCharactersEscaped("vyr: contact sheet written to " +
                                              options.output.string())
              << '\n';
  }
  if (console.summary) {
    std::cerr << withControlCharactersEscaped(summary.text(secondsSince(started))) << '\n';
  }
  return failed == 0 ? ALL_RATED : SOME_FAILED;
}

// The folder of photographs may hold the sheet of an earlier run: its thumbnails are not rated.
std::vector<std::filesystem::path> withoutThumbnailsOf(std::vector<std::filesystem::path> files,
                                                       const std::filesystem::path& page) {
  // Both sides are made absolute and canonical, so that a relative path or a symbolic link to the
  // folder still compares equal. The folder need not exist yet: weakly_canonical accepts a missing
  // tail.
  const std::filesystem::path folder =
      std::filesystem::weakly_canonical(thumbnailFolderOf(std::filesystem::absolute(page)));
  files.erase(std::remove_if(files.begin(), files.end(),
                             [&folder](const std::filesystem::path& file) {
                               // A path that cannot be resolved gives an empty path here instead
                               // of an exception; it differs from the folder, so the file stays in
                               // the list. Only the direct parent is compared, and making the file
                               // absolute first gives a bare name such as a.jpg the current
                               // directory as its parent.
                               std::error_code unresolved;
                               return std::filesystem::weakly_canonical(
                                          std::filesystem::absolute(file).parent_path(),
                                          unresolved) == folder;
                             }),
              files.end());
  return files;
}

int reportFiles(const RateOptions& options, const Console& console) {
  const HostConfiguration configuration = readHostConfiguration(options.configurationFile);
  warnOfUnusableTemporaryDirectory(console);
  // The thumbnails are dropped before the rater is made, because the number of files goes into its
  // number of concurrent ratings.
  const std::vector<std::filesystem::path> files = withoutThumbnailsOf(
      discoverImageFiles(options.inputs, {options.includeHidden}).images, options.output);
  // Left to the operating system with the rest of the process (main).
  const QualityRater& rater = *raterFor(configuration, options, files.size()).release();
  ContactSheetFile page(options.output);
  // Thumbnails are made on the workers from what the rating already made of the image.
  ThumbnailsByFile thumbnails;
  // One budget for all workers: each image reserves its decoding footprint from it before it is
  // decoded.
  MemoryBudget budget(memoryBudgetFor(options));
  FrameLooksByFile looks;
  // With a null pointer WorkerRater skips the frame look, and with it an extra decoding of each
  // file.
  FrameLooksByFile* const looksIfGrouping = options.grouping ? &looks : nullptr;
  const auto makeRater = [&rater, &thumbnails, &budget, looksIfGrouping]() -> FileRater {
    // Each call makes a WorkerRater with a face segmenter of its own. The returned function holds
    // a copy that shares this segmenter, while the rater, budget and looks are only referred to
    // and must outlive it.
    const WorkerRater worker(rater, budget, looksIfGrouping);
    return [&thumbnails, worker](const std::filesystem::path& file) {
      // The thumbnail is made during the rating, while the decoded image is still alive. A file
      // that cannot be read or decoded never gets that far.
      return worker.rate(file, readImageFile(file),
                         [&](const cv::Mat& image, const cv::Mat& cover) {
                           thumbnails.add(file, makeThumbnail(thumbnailSource(image, cover)));
                         });
    };
  };
  return writeSheet(files, options, configuration, page, makeRater, thumbnails, looks, console);
}

// The contact sheet of the stored ratings that pass the filter; nothing is rated.
int reportStore(const RateOptions& options, const Console& console) {
  const HostConfiguration configuration = readHostConfiguration(options.configurationFile);
  checkTagFilter(configuration, options.filter);
  // A store that does not exist is an error rather than an empty one created on the way.
  if (!std::filesystem::exists(*options.database)) {
    throw StoreError("the results store " + options.database->string() + " does not exist");
  }
  std::map<std::filesystem::path, StoredRating> stored;
  std::vector<std::filesystem::path> files;
  {
    // Open only within this block, so the store is closed before the sheet is made.
    const StoreDatabase database(*options.database, StoreDatabase::Access::READ_ONLY);
    for (StoredRating& rating : loadStoredRatings(database, options.filter)) {
      // The path is copied before the rating is moved into the map. The list keeps the order in
      // which the ratings were loaded, which the map, sorted by path, would lose.
      files.push_back(rating.path);
      stored.emplace(rating.path, std::move(rating));
    }
  }
  const StoredRatingView view(configuration);
  ContactSheetFile page(options.output);
  ThumbnailsByFile thumbnails;
  FrameLooksByFile looks;
  const auto makeRater = [&]() -> FileRater {
    return [&](const std::filesystem::path& file) {
      // The map is no longer changed once the workers run, so they read it without a lock. Each
      // file has a record, since the list and the map are filled from the same ratings.
      const StoredRating& record = stored.at(file);
      Rating rating = view.show(record, thumbnails);
      // A look kept in the store spares reading the photograph. Without one the file itself is
      // read and decoded, in the same way as when it is rated, so it must still be there.
      if (options.grouping && record.look) {
        looks.add(file, {record.look->hash, record.look->sharpness});
        looks.addCaptureTime(file, record.look->captureTime);
      } else if (options.grouping) {
        addFrameLook(looks, file, readImageFile(file));
      }
      return rating;
    };
  };
  return writeSheet(files, options, configuration, page, makeRater, thumbnails, looks, console);
}

}  // namespace

// The database option alone decides the route, and reportStore dereferences it without a check of
// its own.
int writeContactSheet(const RateOptions& options, const Console& console) {
  return options.database ? reportStore(options, console) : reportFiles(options, console);
}

}  // namespace vyr::host
