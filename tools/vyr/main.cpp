// vyr: the command-line host of the image-quality tagger.

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <CLI/CLI.hpp>
#include <opencv2/core/utils/logger.hpp>

#include <vyr/vyr.hpp>

#include "ProgressLine.hpp"
#include "QueryCommand.hpp"
#include "TemporaryDirectory.hpp"
#include "configuration/HostConfiguration.hpp"
#include "configuration/ModelCacheFolder.hpp"
#include "decode/ImageDecoder.hpp"
#include "decode/ImageFileDiscovery.hpp"
#include "faces/FaceSegmenter.hpp"
#include "output/ContactSheet.hpp"
#include "output/ContactSheetFile.hpp"
#include "output/RatingWriter.hpp"
#include "output/RunSummary.hpp"
#include "output/Thumbnail.hpp"
#include "rating/MemoryBudget.hpp"
#include "rating/ParallelRating.hpp"
#include "rating/QualityRater.hpp"
#include "rating/RawJpegPairs.hpp"
#include "store/IncrementalRating.hpp"
#include "store/StoredRatingView.hpp"

namespace {

// Exit statuses.
constexpr int ALL_RATED = 0;
constexpr int SOME_FAILED = 1;
constexpr int USAGE_OR_CONFIGURATION_ERROR = 2;
constexpr int NO_IMAGE_FOUND = 3;

const std::string STANDARD_OUTPUT = "the standard output";

// Set when the program started with its standard output closed.
bool standardOutputClosed = false;

// A standard stream that the program was started without is opened on /dev/null, so that no
// file the run opens (the store, a sidecar) takes its number and receives what is printed. A
// closed standard output is then refused by the commands that print their results.
void reserveStandardStreams() {
  for (const int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (fcntl(stream, F_GETFD) == -1 && errno == EBADF) {
      const int opened = open("/dev/null", stream == STDIN_FILENO ? O_RDONLY : O_WRONLY);
      if (opened != stream) {
        std::exit(USAGE_OR_CONFIGURATION_ERROR);
      }
      standardOutputClosed = standardOutputClosed || stream == STDOUT_FILENO;
    }
  }
}

void requireStandardOutput() {
  if (standardOutputClosed) {
    throw vyr::host::OutputError("cannot write " + STANDARD_OUTPUT + ": it is closed");
  }
}

struct RateOptions {
  std::vector<std::filesystem::path> inputs;
  std::filesystem::path configurationFile = VYR_DEFAULT_CONFIGURATION;
  std::filesystem::path libraryFile = VYR_DEFAULT_LIBRARY;
  std::string format = "table";
  std::filesystem::path output = "vyr-report.html";
  unsigned int jobs = std::max(1U, std::thread::hardware_concurrency());
  bool reportFaces = true;
  bool modelCache = true;
  bool includeHidden = false;
  std::optional<std::string> memoryBudget;
  std::optional<std::filesystem::path> database;
  bool xmp = false;
  std::string xmpNaming = "appended";
  bool replaceStarRating = false;
  bool force = false;
  bool checkContent = false;
  vyr::host::RatingFilter filter;
};

struct QueryOptions {
  std::filesystem::path database;
  std::string format = "table";
  vyr::host::RatingFilter filter;
};

int printInfo() {
  std::cout << "vyr " << vyr::getVersion() << '\n';
  std::cout << "inference devices:";
  for (const auto& device : vyr::algorithms::neural_net_interface::getAvailableIntelDevices()) {
    std::cout << ' ' << device;
  }
  std::cout << '\n';
  return ALL_RATED;
}

vyr::host::IncrementalOptions incrementalOptions(const RateOptions& options) {
  using vyr::host::SidecarNaming;
  vyr::host::IncrementalOptions incremental;
  incremental.database = options.database;
  if (options.xmp) {
    incremental.sidecars = options.xmpNaming == "replaced" ? SidecarNaming::REPLACED_EXTENSION
                                                           : SidecarNaming::APPENDED_EXTENSION;
  }
  incremental.replaceUserRating = options.replaceStarRating;
  incremental.force = options.force;
  incremental.checkContent = options.checkContent;
  incremental.reportFaces = options.reportFaces;
  return incremental;
}

// The budget --memory-budget sets, else the machine's default; the option was checked when the
// command line was read.
std::uint64_t memoryBudgetFor(const RateOptions& options) {
  return options.memoryBudget ? *vyr::host::parseMemorySize(*options.memoryBudget)
                              : vyr::host::defaultMemoryBudget();
}

vyr::host::RaterOptions raterOptionsFor(const RateOptions& options, std::size_t fileCount) {
  using namespace vyr::host;
  RaterOptions raterOptions;
  raterOptions.reportFaces = options.reportFaces;
  raterOptions.concurrentRatings = workerCount(options.jobs, fileCount);
  raterOptions.engineLibraryFolder = VYR_ENGINE_LIBRARY_FOLDER;
  if (options.modelCache) {
    raterOptions.modelCacheFolder = usableModelCacheFolder(
        modelCacheFolderFor(std::getenv("XDG_CACHE_HOME"), std::getenv("HOME")));
  }
  return raterOptions;
}

int rateFiles(const RateOptions& options) {
  using namespace vyr::host;
  requireStandardOutput();
  const HostConfiguration configuration = readHostConfiguration(options.configurationFile);
  if (const auto warning = fallBackFromAnUnusableTemporaryDirectory()) {
    std::cerr << withControlCharactersEscaped("vyr: warning: " + *warning) << '\n';
  }
  const DiscoveredFiles discovered = discoverImageFiles(options.inputs, {options.includeHidden});
  const std::vector<std::filesystem::path>& files = discovered.images;
  IncrementalRating incremental(configuration, incrementalOptions(options));
  incremental.findUnchanged(files);
  incremental.prepareSidecars(files);
  const RaterOptions raterOptions = raterOptionsFor(options, files.size());
  // Loading the library and compiling the networks is most of a short run, so a run over
  // unchanged files does neither.
  std::unique_ptr<QualityRater> rater;
  if (incremental.hasFilesToRate()) {
    rater = std::make_unique<QualityRater>(configuration, options.libraryFile, raterOptions);
  }
  const auto writer =
      makeRatingWriter(outputFormatFromName(options.format), std::cout, STANDARD_OUTPUT,
                       {pathColumnWidth(files), options.reportFaces});
  // The workers are the parallelism: each image's decoding, face search and resizing stays on
  // its worker's thread, so that --jobs N keeps N cores busy and no more, and workers do not
  // compete for OpenCV's thread pool.
  cv::setNumThreads(1);
  // A failure is reported by its one error line; OpenCV's own warnings would add more.
  cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);

  ProgressLine progress(std::cerr, isatty(STDERR_FILENO) == 1, files.size());
  std::size_t delivered = 0;
  std::size_t failed = 0;
  MemoryBudget budget(memoryBudgetFor(options));
  // A camera's RAW+JPEG pair is rated once, from the JPEG file; each file gets the rating.
  PairedRatings pairs(rawJpegPairs(files));
  const auto makeRater = [&rater, &incremental, &budget, &pairs]() -> FileRater {
    if (!rater) {
      return [&incremental](const std::filesystem::path& file) { return *incremental.reuse(file); };
    }
    // One segmenter per worker: a face cascade is not to be shared between threads.
    std::shared_ptr<FaceSegmenter> faceSegmenter = rater->makeFaceSegmenter();
    return
        [&rater, &incremental, &budget, &pairs, faceSegmenter](const std::filesystem::path& file) {
          if (auto stored = incremental.reuse(file)) {
            return *stored;
          }
          return incremental.rate(file, [&](std::vector<std::uint8_t> bytes) {
            if (const std::filesystem::path* jpeg = pairs.pairedJpeg(file)) {
              return pairs.rateOnce(*jpeg, [&] {
                const std::vector<std::uint8_t> jpegBytes = readImageFile(*jpeg);
                const auto reservation =
                    budget.reserve(decodingFootprint(jpegBytes, rater->leastImageSize()));
                return rater->rate(decodeImageBytes(jpegBytes, rater->leastImageSize()),
                                   *faceSegmenter);
              });
            }
            // Held until the image is rated: the decoded image lives until then.
            const auto reservation =
                budget.reserve(decodingFootprint(bytes, rater->leastImageSize(), file));
            DecodedImage decoded = decodeImageFile(bytes, file, rater->leastImageSize());
            // The compressed file is not needed while the image is rated.
            std::vector<std::uint8_t>().swap(bytes);
            Rating rating = rater->rate(decoded.pixels, *faceSegmenter);
            rating.decodedFrom = std::move(decoded.decodedFrom);
            return rating;
          });
        };
  };
  RunSummary summary;
  for (const SkippedFile& skipped : discovered.skipped) {
    writer->writeUnrated(skipped.path, std::string(skipReasonName(skipped.reason)), {});
    summary.countSkipped(skipped);
  }
  const auto deliver = [&](const FileRating& outcome) {
    summary.countOutcome(outcome);
    if (outcome.rating) {
      writer->write(outcome);
    } else {
      ++failed;
      writer->writeUnrated(outcome.path, outcome.skipReason.empty() ? "failed" : outcome.skipReason,
                           outcome.error);
      progress.message(withControlCharactersEscaped("vyr: error: " + outcome.path.string() + ": " +
                                                    outcome.error));
    }
    progress.update(++delivered);
  };
  rateInOrder(files, options.jobs, makeRater, deliver);
  progress.finish();
  writer->finish();
  incremental.finish();
  // A run that rated everything it found says nothing more.
  if (!summary.ratedEverything()) {
    std::cerr << withControlCharactersEscaped("vyr: " + summary.text()) << '\n';
  }
  if (summary.foundNoImage()) {
    return NO_IMAGE_FOUND;
  }
  return failed == 0 ? ALL_RATED : SOME_FAILED;
}

// Runs `makeRater` over `files` and writes the contact sheet of the outcomes, with the
// thumbnails the raters leave in `thumbnails`.
int writeSheet(const std::vector<std::filesystem::path>& files, const RateOptions& options,
               const vyr::host::HostConfiguration& configuration, vyr::host::ContactSheetFile& page,
               const std::function<vyr::host::FileRater()>& makeRater,
               vyr::host::ThumbnailsByFile& thumbnails) {
  using namespace vyr::host;
  cv::setNumThreads(1);
  cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);

  ProgressLine progress(std::cerr, isatty(STDERR_FILENO) == 1, files.size());
  std::vector<ContactSheetEntry> entries;
  std::size_t failed = 0;
  const auto deliver = [&](const FileRating& outcome) {
    if (!outcome.rating) {
      ++failed;
      progress.message(withControlCharactersEscaped("vyr: error: " + outcome.path.string() + ": " +
                                                    outcome.error));
    }
    entries.push_back({outcome, thumbnails.take(outcome.path), modificationTime(outcome.path)});
    progress.update(entries.size());
  };
  rateInOrder(files, options.jobs, makeRater, deliver);
  progress.finish();
  ContactSheetSettings settings;
  settings.lowThreshold = configuration.lowQuality.threshold;
  settings.highThreshold = configuration.highQuality.threshold;
  settings.created = currentTimeText();
  page.write(entries, settings);
  std::cerr << withControlCharactersEscaped("vyr: contact sheet written to " +
                                            options.output.string())
            << '\n';
  return failed == 0 ? ALL_RATED : SOME_FAILED;
}

int reportFiles(const RateOptions& options) {
  using namespace vyr::host;
  const HostConfiguration configuration = readHostConfiguration(options.configurationFile);
  if (const auto warning = fallBackFromAnUnusableTemporaryDirectory()) {
    std::cerr << withControlCharactersEscaped("vyr: warning: " + *warning) << '\n';
  }
  const std::vector<std::filesystem::path> files =
      discoverImageFiles(options.inputs, {options.includeHidden}).images;
  const QualityRater rater(configuration, options.libraryFile,
                           raterOptionsFor(options, files.size()));
  ContactSheetFile page(options.output);
  // Thumbnails are made on the workers from what the rating already made of the image.
  ThumbnailsByFile thumbnails;
  MemoryBudget budget(memoryBudgetFor(options));
  const auto makeRater = [&rater, &thumbnails, &budget]() -> FileRater {
    // One segmenter per worker: a face cascade is not to be shared between threads.
    std::shared_ptr<FaceSegmenter> faceSegmenter = rater.makeFaceSegmenter();
    return [&rater, &thumbnails, &budget, faceSegmenter](const std::filesystem::path& file) {
      std::vector<std::uint8_t> bytes = readImageFile(file);
      const auto reservation = budget.reserve(decodingFootprint(bytes, rater.leastImageSize()));
      const cv::Mat image = decodeImageBytes(bytes, rater.leastImageSize());
      std::vector<std::uint8_t>().swap(bytes);
      return rater.rate(image, *faceSegmenter, [&](const cv::Mat& cover) {
        thumbnails.add(file, makeThumbnail(thumbnailSource(image, cover)));
      });
    };
  };
  return writeSheet(files, options, configuration, page, makeRater, thumbnails);
}

// The contact sheet of the stored ratings that pass the filter; nothing is rated.
int reportStore(const RateOptions& options) {
  using namespace vyr::host;
  const HostConfiguration configuration = readHostConfiguration(options.configurationFile);
  // A store that does not exist is an error rather than an empty one created on the way.
  if (!std::filesystem::exists(*options.database)) {
    throw StoreError("the results store " + options.database->string() + " does not exist");
  }
  std::map<std::filesystem::path, StoredRating> stored;
  std::vector<std::filesystem::path> files;
  {
    const StoreDatabase database(*options.database, StoreDatabase::Access::READ_ONLY);
    for (StoredRating& rating : loadStoredRatings(database, options.filter)) {
      files.push_back(rating.path);
      stored.emplace(rating.path, std::move(rating));
    }
  }
  const StoredRatingView view(configuration);
  ContactSheetFile page(options.output);
  ThumbnailsByFile thumbnails;
  const auto makeRater = [&]() -> FileRater {
    return
        [&](const std::filesystem::path& file) { return view.show(stored.at(file), thumbnails); };
  };
  return writeSheet(files, options, configuration, page, makeRater, thumbnails);
}

int queryStore(const QueryOptions& options) {
  using namespace vyr::host;
  requireStandardOutput();
  queryStoredRatings(options.database, options.filter, outputFormatFromName(options.format),
                     std::cout, STANDARD_OUTPUT);
  return ALL_RATED;
}

// The options that rating and the contact sheet share.
CLI::Option* addRunOptions(CLI::App& run, RateOptions& options) {
  CLI::Option* paths =
      run.add_option("paths", options.inputs, "Image files and folders (searched recursively)");
  run.add_option("-c,--config", options.configurationFile,
                 "Host configuration: networks, tag definitions, segmenters, thresholds")
      ->capture_default_str();
  run.add_option("--library", options.libraryFile, "The plug-in library to load")
      ->capture_default_str();
  run.add_option("-j,--jobs", options.jobs, "Images rated at once")
      ->check(CLI::Range(1U, 1024U))
      ->capture_default_str();
  run.add_option("--memory-budget", options.memoryBudget,
                 "Memory the images being decoded and rated may take at once, such as 2G or "
                 "800M (default: half the memory, at most 3G)")
      ->check(CLI::Validator(
          [](const std::string& text) {
            const auto size = vyr::host::parseMemorySize(text);
            return size && *size > 0 ? std::string()
                                     : "not a size such as 2G, 800M or a number of bytes";
          },
          "SIZE"));
  run.add_flag("!--no-model-cache", options.modelCache,
               "Compile the networks afresh instead of keeping them in the user's cache folder");
  run.add_flag("--include-hidden", options.includeHidden,
               "Rate files and folders whose name starts with a dot inside the folders named");
  run.add_flag("!--no-faces", options.reportFaces,
               "Report no faces and eyes; faces are then searched for only where the rating "
               "needs them, with the same scores");
  return paths;
}

void addRateOptions(CLI::App& rate, RateOptions& options) {
  addRunOptions(rate, options)->required();
  rate.add_option("-f,--format", options.format, "Output format")
      ->check(CLI::IsMember({"table", "jsonl", "csv"}))
      ->capture_default_str();
  rate.add_option("--db", options.database,
                  "Results store (SQLite): records every rating and skips unchanged images");
  rate.add_flag("--force", options.force, "Rate every image again, whatever the store holds");
  rate.add_flag("--check-content", options.checkContent,
                "Read the images the store holds unchanged and rate again those whose content "
                "changed though their size and time did not");
  rate.add_flag("--xmp", options.xmp, "Write each rating into an XMP sidecar beside the image");
  rate.add_option("--xmp-naming", options.xmpNaming,
                  "Sidecar names: appended (NAME.EXT.xmp) or replaced (NAME.xmp)")
      ->check(CLI::IsMember({"appended", "replaced"}))
      ->capture_default_str();
  rate.add_flag("--replace-star-rating", options.replaceStarRating,
                "Overwrite star ratings in sidecars that were not written by vyr");
}

// The filters of stored ratings, each needing `database` when it is given.
void addFilterOptions(CLI::App& command, vyr::host::RatingFilter& filter,
                      CLI::Option* database = nullptr) {
  for (CLI::Option* option :
       {command.add_option("--below", filter.scoreBelow, "Only scores below this"),
        command.add_option("--above", filter.scoreAbove, "Only scores above this"),
        command.add_option("--tag", filter.tag, "Only images with this tag"),
        command.add_option("--under", filter.folder, "Only images under this folder")}) {
    if (database != nullptr) {
      option->needs(database);
    }
  }
}

void addReportOptions(CLI::App& report, RateOptions& options) {
  CLI::Option* paths = addRunOptions(report, options);
  report.add_option("-o,--output", options.output, "The HTML file to write")->capture_default_str();
  // Paths with a store would mean rating some photographs and showing others: the store is
  // filled by vyr rate --db, and its sheet shows what it holds.
  CLI::Option* database =
      report
          .add_option("--db", options.database,
                      "Show the ratings of this results store instead of rating paths")
          ->excludes(paths);
  addFilterOptions(report, options.filter, database);
  report.callback([paths, database]() {
    if (paths->count() == 0 && database->count() == 0) {
      throw CLI::RequiredError("paths or --db");
    }
  });
}

void addQueryOptions(CLI::App& query, QueryOptions& options) {
  query.add_option("--db", options.database, "Results store written by vyr rate --db")->required();
  addFilterOptions(query, options.filter);
  query.add_option("-f,--format", options.format, "Output format")
      ->check(CLI::IsMember({"table", "jsonl", "csv"}))
      ->capture_default_str();
}

// Every worker and engine thread allocates from an arena of its own, which the allocator grows
// by what is asked plus 128 KB at a time, each step an mprotect call under the process's one
// lock of its address space: tens of thousands of steps in a run, which the threads wait on
// for each other. Steps of 16 MB make them few, and only reserve the address space: a page
// takes memory once it is used, as before.
void growHeapsInLargeSteps() { mallopt(M_TOP_PAD, 16 << 20); }

}  // namespace

int main(int argc, char** argv) {
  reserveStandardStreams();
  growHeapsInLargeSteps();
  CLI::App app{"Rates the technical quality of photographs."};
  app.require_subcommand(1);
  auto* info = app.add_subcommand("info", "Print the library's version and the inference devices");
  auto* rate = app.add_subcommand("rate", "Rate image files and folders of images");
  auto* query = app.add_subcommand("query", "List the ratings of a results store");
  auto* report = app.add_subcommand(
      "report",
      "Rate image files and folders, or read a results store, and write a contact sheet to look "
      "at in a browser");
  RateOptions options;
  addRateOptions(*rate, options);
  addReportOptions(*report, options);
  QueryOptions queryOptions;
  addQueryOptions(*query, queryOptions);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    const int status = app.exit(error);
    return status == 0 ? ALL_RATED : USAGE_OR_CONFIGURATION_ERROR;
  }
  if (info->parsed()) {
    return printInfo();
  }
  try {
    if (query->parsed()) {
      return queryStore(queryOptions);
    }
    if (report->parsed()) {
      return options.database ? reportStore(options) : reportFiles(options);
    }
    return rateFiles(options);
  } catch (const vyr::host::ConfigurationError& error) {
    std::cerr << vyr::host::withControlCharactersEscaped(std::string("vyr: configuration error: ") +
                                                         error.what())
              << '\n';
    return USAGE_OR_CONFIGURATION_ERROR;
  } catch (const vyr::host::StoreError& error) {
    std::cerr << "vyr: error: " << error.what() << '\n';
    return USAGE_OR_CONFIGURATION_ERROR;
  } catch (const std::exception& error) {
    std::cerr << vyr::host::withControlCharactersEscaped(std::string("vyr: error: ") + error.what())
              << '\n';
    return SOME_FAILED;
  }
}
