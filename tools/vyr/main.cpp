// vyr: the command-line host of the image-quality tagger.

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <CLI/CLI.hpp>
#include <opencv2/core/utils/logger.hpp>

#include <vyr/vyr.hpp>

#include "Console.hpp"
#include "ProgressLine.hpp"
#include "QueryCommand.hpp"
#include "TagSuggestions.hpp"
#include "TemporaryDirectory.hpp"
#include "configuration/HostConfiguration.hpp"
#include "configuration/ModelCacheFolder.hpp"
#include "culling/FrameLook.hpp"
#include "culling/RunGrouping.hpp"
#include "culling/ShootMarks.hpp"
#include "culling/VisualHash.hpp"
#include "decode/DecoderMessages.hpp"
#include "decode/FullResolutionSource.hpp"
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
#include "store/ContentFingerprint.hpp"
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
  std::string stars = "bands";
  std::vector<float> starBands;
  std::optional<float> rejectBelow;
  bool xmpRejects = false;
  std::optional<std::string> pickLabel;
  bool force = false;
  bool checkContent = false;
  vyr::host::RatingFilter filter;
  bool grouping = true;
  vyr::host::GroupingSettings groupingSettings;
};

struct QueryOptions {
  std::filesystem::path database;
  std::filesystem::path configurationFile = VYR_DEFAULT_CONFIGURATION;
  std::string format = "table";
  vyr::host::RatingFilter filter;
};

// How the run talks on standard error, the same switches for every subcommand.
struct ConsoleOptions {
  bool quiet = false;
  bool verbose = false;
  std::string color = "auto";
};

struct Console {
  vyr::host::MessageStyle style;
  // The progress line and the end summary; none with --quiet, and the progress line only on a
  // terminal, where the summary shows too (and with --verbose anywhere).
  bool progress;
  bool summary;
  bool verbose;
  bool quiet;

  void note(const std::string& line) const {
    if (verbose) {
      std::cerr << vyr::host::withControlCharactersEscaped("vyr: " + line) << '\n';
    }
  }
};

Console consoleFor(const ConsoleOptions& options) {
  using namespace vyr::host;
  const bool terminal = isatty(STDERR_FILENO) == 1;
  const bool color = usesColor(colorChoiceFromName(options.color), terminal,
                               std::getenv("NO_COLOR"), std::getenv("TERM"));
  return {MessageStyle(color), terminal && !options.quiet,
          (terminal || options.verbose) && !options.quiet, options.verbose && !options.quiet,
          options.quiet};
}

// A command line that names something that does not exist; exit status 2.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The first 12 hexadecimal digits of a file's fingerprint, which tell two revisions of a
// network's weights apart; "unreadable" when the file cannot be read.
std::string revisionOf(const std::filesystem::path& file) {
  std::ifstream stream(file, std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(stream)),
                                        std::istreambuf_iterator<char>());
  if (!stream.eof() && !stream) {
    return "unreadable";
  }
  return vyr::host::fingerprintOf(bytes).substr(0, 12);
}

// --version: the program's and the engine's versions and the networks of the default
// configuration, each with the revision of its weights.
std::string versionText() {
  using namespace vyr::host;
  std::string text =
      std::string("vyr ") + vyr::getVersion() + "\nengine: OpenVINO " + VYR_ENGINE_VERSION + "\n";
  try {
    const HostConfiguration configuration = readHostConfiguration(VYR_DEFAULT_CONFIGURATION);
    text += "networks of " + configuration.file.string() + ":\n";
    const auto line = [&text](const std::string& name, const NetworkFiles& files) {
      text += "  " + name + "  " + files.descriptionFile.filename().string() + "  revision " +
              revisionOf(files.weightsFile) + "\n";
    };
    for (const NetworkConfiguration& network : configuration.networks) {
      line(network.name, {network.descriptionFile, network.weightsFile});
    }
    if (configuration.faceDetector == FaceDetectorKind::NEURAL) {
      line("face detection", configuration.faceDetectionNetwork);
      line("face landmarks", configuration.faceLandmarkNetwork);
      if (configuration.eyeNetwork) {
        line("eyes", *configuration.eyeNetwork);
      }
    }
    if (configuration.detailNetwork) {
      line("detail", configuration.detailNetwork->files);
    }
  } catch (const ConfigurationError& error) {
    text += std::string("networks: none, the default configuration cannot be read: ") +
            error.what() + "\n";
  }
  text.pop_back();  // CLI11 ends the text with its own line feed
  return text;
}

// The CSV's columns follow the configuration, never the options: the causes it names, and the
// eyes where its detector and its eye network measure them.
vyr::host::OutputColumns outputColumnsFor(const vyr::host::HostConfiguration& configuration,
                                          bool reportFaces,
                                          const std::vector<std::filesystem::path>& files) {
  vyr::host::OutputColumns columns;
  columns.pathWidth = vyr::host::pathColumnWidth(files);
  columns.faces = reportFaces;
  columns.eyes = configuration.faceDetector == vyr::host::FaceDetectorKind::NEURAL &&
                 configuration.eyeNetwork.has_value();
  if (configuration.causes) {
    for (const vyr::host::CauseTag& cause : configuration.causes->tags) {
      columns.causes.push_back(cause.name);
    }
  }
  return columns;
}

// A tag filter must name a tag of the configuration's tag definitions: a misspelt or wrongly
// cased name would match nothing, silently.
void checkTagFilter(const vyr::host::HostConfiguration& configuration,
                    const vyr::host::RatingFilter& filter) {
  if (!filter.tag) {
    return;
  }
  const auto tags =
      vyr::algorithms::utility::loadTagsFromXml(configuration.tagDefinitionFile.string());
  if (tags.hasName(*filter.tag)) {
    return;
  }
  std::vector<std::string> names;
  for (const auto* node : tags.getAllNodes()) {
    names.push_back(node->name);
  }
  std::string message =
      "--tag \"" + *filter.tag + "\" is not a tag of " + configuration.tagDefinitionFile.string();
  const std::vector<std::string> nearest = vyr::host::nearestNames(*filter.tag, names);
  for (std::size_t index = 0; index < nearest.size(); ++index) {
    message += (index == 0                    ? "; did you mean \""
                : index + 1 == nearest.size() ? " or \""
                                              : ", \"") +
               nearest[index] + '"';
  }
  throw UsageError(message + (nearest.empty() ? "" : "?"));
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int printInfo() {
  std::cout << "vyr " << vyr::getVersion() << '\n';
  std::cout << "inference devices:";
  for (const auto& device : vyr::algorithms::neural_net_interface::getAvailableIntelDevices()) {
    std::cout << ' ' << device;
  }
  std::cout << '\n';
  return ALL_RATED;
}

// The star bands of the configuration with those the command line sets.
vyr::host::StarRatingBands starRatingBands(const RateOptions& options,
                                           const vyr::host::HostConfiguration& configuration) {
  vyr::host::StarRatingBands bands = configuration.starRatings;
  if (!options.starBands.empty()) {
    float previous = 0.0F;
    for (std::size_t index = 0; index < bands.thresholds.size(); ++index) {
      if (!(options.starBands[index] > previous && options.starBands[index] < 1.0F)) {
        throw vyr::host::ConfigurationError("--star-bands must rise strictly between 0 and 1");
      }
      bands.thresholds[index] = previous = options.starBands[index];
    }
  }
  if (options.rejectBelow) {
    bands.rejectBelow = *options.rejectBelow;
  }
  if (bands.rejectBelow && bands.rejectBelow > bands.thresholds.front()) {
    throw vyr::host::ConfigurationError(
        "the reject band must lie at most at the first star band's score");
  }
  return bands;
}

vyr::host::MarkingSettings markingSettings(const RateOptions& options,
                                           const vyr::host::StarRatingBands& bands) {
  vyr::host::MarkingSettings settings;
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
  incremental.holdSidecars = options.xmp && marksNeedTheRun(options);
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

// Looks at the file's picture for grouping, in a decoding of its bytes that is the same whether
// the file is rated or its stored rating reused.
void addFrameLook(vyr::host::FrameLooksByFile& looks, const std::filesystem::path& file,
                  const std::vector<std::uint8_t>& bytes) {
  using namespace vyr::host;
  looks.add(file, lookOf(decodeImageFile(bytes, file, visualHashDecodingSize()).pixels));
}

// Writes the sidecars `incremental` held, marked over the whole run. A file whose sidecar
// cannot be written is an error, reported and taken out of `held` as when sidecars are
// written at once; returns how many.
std::size_t writeMarkedSidecars(vyr::host::IncrementalRating& incremental,
                                std::vector<vyr::host::FileRating>& held,
                                const vyr::host::HostConfiguration& configuration,
                                const vyr::host::MarkingSettings& settings) {
  using namespace vyr::host;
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

int rateFiles(const RateOptions& options, const Console& console) {
  using namespace vyr::host;
  requireStandardOutput();
  const auto started = std::chrono::steady_clock::now();
  HostConfiguration configuration = readHostConfiguration(options.configurationFile);
  configuration.starRatings = starRatingBands(options, configuration);
  if (const auto warning = fallBackFromAnUnusableTemporaryDirectory()) {
    std::cerr << console.style.warning(*warning) << '\n';
  }
  const DiscoveredFiles discovered = discoverImageFiles(options.inputs, {options.includeHidden});
  const std::vector<std::filesystem::path>& files = discovered.images;
  console.note("configuration " + configuration.file.string() + "; " +
               std::to_string(files.size()) + " image files, " +
               std::to_string(workerCount(options.jobs, files.size())) + " at once");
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
  OutputColumns columns = outputColumnsFor(configuration, options.reportFaces, files);
  columns.groups = options.grouping;
  const auto writer =
      makeRatingWriter(outputFormatFromName(options.format), std::cout, STANDARD_OUTPUT, columns);
  // The workers are the parallelism: each image's decoding, face search and resizing stays on
  // its worker's thread, so that --jobs N keeps N cores busy and no more, and workers do not
  // compete for OpenCV's thread pool.
  cv::setNumThreads(1);
  // A failure is reported by its one error line; OpenCV's own warnings would add more.
  cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);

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
  const auto reuse = [&incremental, &looks, &unchanged,
                      grouping](const std::filesystem::path& file) -> std::optional<Rating> {
    std::optional<Rating> stored = incremental.reuse(file);
    if (stored) {
      ++unchanged;
      if (grouping) {
        addFrameLook(looks, file, readImageFile(file));
      }
    }
    return stored;
  };
  const auto makeRater = [&rater, &incremental, &looks, &budget, &pairs, reuse,
                          grouping]() -> FileRater {
    if (!rater) {
      return [reuse](const std::filesystem::path& file) { return *reuse(file); };
    }
    // One segmenter per worker: a face cascade is not to be shared between threads.
    std::shared_ptr<FaceSegmenter> faceSegmenter = rater->makeFaceSegmenter();
    return [&rater, &incremental, &looks, &budget, &pairs, reuse, grouping,
            faceSegmenter](const std::filesystem::path& file) {
      if (auto stored = reuse(file)) {
        return *stored;
      }
      return incremental.rate(file, [&](std::vector<std::uint8_t> bytes) {
        if (grouping) {
          addFrameLook(looks, file, bytes);
        }
        if (const std::filesystem::path* jpeg = pairs.pairedJpeg(file)) {
          return pairs.rateOnce(*jpeg, [&] {
            const std::vector<std::uint8_t> jpegBytes = readImageFile(*jpeg);
            const auto reservation =
                budget.reserve(decodingFootprint(jpegBytes, rater->leastImageSize()));
            return rater->rate(decodeImageBytes(jpegBytes, rater->leastImageSize()),
                               *faceSegmenter);
          });
        }
        // Held until the image is rated: the decoded image lives until then, and so do the
        // bytes that its detail windows are decoded from at full resolution.
        const auto reservation =
            budget.reserve(decodingFootprint(bytes, rater->leastImageSize(), file) +
                           windowCuttingFootprint(bytes, file, rater->detailWindowSize(),
                                                  static_cast<int>(rater->detailWindowCount())));
        DecodedImage decoded = decodeImageFile(bytes, file, rater->leastImageSize());
        std::optional<FullResolutionSource> fullResolution;
        if (rater->detailWindowCount() > 0) {
          fullResolution = FullResolutionSource::of(bytes, file, decoded.pixels);
        } else {
          // The compressed file is not needed while the image is rated.
          std::vector<std::uint8_t>().swap(bytes);
        }
        Rating rating = rater->rate(decoded.pixels, *faceSegmenter, nullptr,
                                    fullResolution ? &*fullResolution : nullptr);
        rating.decodedFrom = std::move(decoded.decodedFrom);
        return rating;
      });
    };
  };
  for (const SkippedFile& skipped : discovered.skipped) {
    writer->writeUnrated(skipped.path, std::string(skipReasonName(skipped.reason)), {});
    summary.countSkipped(skipped);
  }
  // A file's group and its marks by rank need every file's rating, so the rows are then held
  // until the last file is rated, and written in the files' order; failures, and the files not
  // rated, are reported at once.
  std::vector<FileRating> held;
  const auto deliver = [&](const FileRating& outcome) {
    summary.countOutcome(outcome);
    if (outcome.rating && holdRows) {
      held.push_back(outcome);
    } else if (outcome.rating) {
      // Rows may go to the terminal the progress line is on: it makes room for each.
      progress.clear();
      writer->write(outcome);
    } else {
      ++failed;
      writer->writeUnrated(outcome.path, outcome.skipReason.empty() ? "failed" : outcome.skipReason,
                           outcome.error);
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
    writer->write(outcome);
  }
  writer->finish();
  incremental.finish();
  // The networks are left to the operating system with the rest of the process (main).
  static_cast<void>(rater.release());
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

// Runs `makeRater` over `files` and writes the contact sheet of the outcomes, with the
// thumbnails the raters leave in `thumbnails`.
int writeSheet(const std::vector<std::filesystem::path>& files, const RateOptions& options,
               const vyr::host::HostConfiguration& configuration, vyr::host::ContactSheetFile& page,
               const std::function<vyr::host::FileRater()>& makeRater,
               vyr::host::ThumbnailsByFile& thumbnails, const vyr::host::FrameLooksByFile& looks,
               const Console& console) {
  using namespace vyr::host;
  const auto started = std::chrono::steady_clock::now();
  cv::setNumThreads(1);
  cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);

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
    if (auto made = thumbnails.take(outcome.path)) {
      thumbnail = page.addThumbnail(*made);
    }
    entries.push_back({outcome, std::move(thumbnail), modificationTime(outcome.path)});
    progress.update(entries.size());
  };
  rateInOrder(files, options.jobs, makeRater, deliver);
  progress.finish();
  if (options.grouping) {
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
  const std::filesystem::path folder = std::filesystem::weakly_canonical(
      vyr::host::thumbnailFolderOf(std::filesystem::absolute(page)));
  files.erase(std::remove_if(files.begin(), files.end(),
                             [&folder](const std::filesystem::path& file) {
                               std::error_code unresolved;
                               return std::filesystem::weakly_canonical(
                                          std::filesystem::absolute(file).parent_path(),
                                          unresolved) == folder;
                             }),
              files.end());
  return files;
}

int reportFiles(const RateOptions& options, const Console& console) {
  using namespace vyr::host;
  const HostConfiguration configuration = readHostConfiguration(options.configurationFile);
  if (const auto warning = fallBackFromAnUnusableTemporaryDirectory()) {
    std::cerr << console.style.warning(*warning) << '\n';
  }
  const std::vector<std::filesystem::path> files = withoutThumbnailsOf(
      discoverImageFiles(options.inputs, {options.includeHidden}).images, options.output);
  // Left to the operating system with the rest of the process (main).
  const QualityRater& rater = *new const QualityRater(configuration, options.libraryFile,
                                                      raterOptionsFor(options, files.size()));
  ContactSheetFile page(options.output);
  // Thumbnails are made on the workers from what the rating already made of the image.
  ThumbnailsByFile thumbnails;
  MemoryBudget budget(memoryBudgetFor(options));
  FrameLooksByFile looks;
  const bool grouping = options.grouping;
  const auto makeRater = [&rater, &thumbnails, &looks, &budget, grouping]() -> FileRater {
    // One segmenter per worker: a face cascade is not to be shared between threads.
    std::shared_ptr<FaceSegmenter> faceSegmenter = rater.makeFaceSegmenter();
    return [&rater, &thumbnails, &looks, &budget, grouping,
            faceSegmenter](const std::filesystem::path& file) {
      std::vector<std::uint8_t> bytes = readImageFile(file);
      if (grouping) {
        addFrameLook(looks, file, bytes);
      }
      const auto reservation =
          budget.reserve(decodingFootprint(bytes, rater.leastImageSize(), file) +
                         windowCuttingFootprint(bytes, file, rater.detailWindowSize(),
                                                static_cast<int>(rater.detailWindowCount())));
      const cv::Mat image = decodeImageFile(bytes, file, rater.leastImageSize()).pixels;
      std::optional<FullResolutionSource> fullResolution;
      if (rater.detailWindowCount() > 0) {
        fullResolution = FullResolutionSource::of(bytes, file, image);
      } else {
        std::vector<std::uint8_t>().swap(bytes);
      }
      return rater.rate(
          image, *faceSegmenter,
          [&](const cv::Mat& cover) {
            thumbnails.add(file, makeThumbnail(thumbnailSource(image, cover)));
          },
          fullResolution ? &*fullResolution : nullptr);
    };
  };
  return writeSheet(files, options, configuration, page, makeRater, thumbnails, looks, console);
}

// The contact sheet of the stored ratings that pass the filter; nothing is rated.
int reportStore(const RateOptions& options, const Console& console) {
  using namespace vyr::host;
  const HostConfiguration configuration = readHostConfiguration(options.configurationFile);
  checkTagFilter(configuration, options.filter);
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
  FrameLooksByFile looks;
  const auto makeRater = [&]() -> FileRater {
    return [&](const std::filesystem::path& file) {
      Rating rating = view.show(stored.at(file), thumbnails);
      if (options.grouping) {
        addFrameLook(looks, file, readImageFile(file));
      }
      return rating;
    };
  };
  return writeSheet(files, options, configuration, page, makeRater, thumbnails, looks, console);
}

int queryStore(const QueryOptions& options) {
  using namespace vyr::host;
  requireStandardOutput();
  const HostConfiguration configuration = readHostConfiguration(options.configurationFile);
  checkTagFilter(configuration, options.filter);
  queryStoredRatings(options.database, options.filter, outputFormatFromName(options.format),
                     outputColumnsFor(configuration, true, {}), std::cout, STANDARD_OUTPUT);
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
      ->check(CLI::Range(1U, vyr::host::MAXIMUM_JOBS))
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
  run.add_flag("!--no-grouping", options.grouping,
               "Group no frames: every row is written as soon as it is rated");
  run.add_option("--group-window", options.groupingSettings.timeWindowSeconds,
                 "Most seconds between a frame and the one before it in its group")
      ->check(CLI::Range(0.0, 3600.0))
      ->capture_default_str();
  run.add_option("--group-distance", options.groupingSettings.hashDistance,
                 "Most bits of 64 in which the visual hashes of two frames of a group differ")
      ->check(CLI::Range(0, 64))
      ->capture_default_str();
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
  rate.add_option("--stars", options.stars,
                  "Stars in sidecars: bands (by the score) or rank (by the score's rank in the "
                  "run: the best tenth five stars, the last tenth one)")
      ->check(CLI::IsMember({"bands", "rank"}))
      ->capture_default_str();
  rate.add_option("--star-bands", options.starBands,
                  "The four scores from which 2, 3, 4 and 5 stars are given, rising, for "
                  "example 0.2,0.4,0.6,0.8")
      ->expected(4)
      ->delimiter(',');
  rate.add_option("--reject-below", options.rejectBelow,
                  "Write a score below this as rejected (-1) in sidecars")
      ->check(CLI::Range(0.0F, 1.0F));
  rate.add_flag("--xmp-rejects", options.xmpRejects,
                "Write frames with closed eyes or blur as rejected (-1) in sidecars");
  rate.add_option("--xmp-pick-label", options.pickLabel,
                  "Label the pick of each group of frames with this (xmp:Label), for example "
                  "Green; a label the user set stays")
      ->excludes(rate.get_option("--no-grouping"));
  CLI::Option* xmp = rate.get_option("--xmp");
  for (const char* marking : {"--stars", "--xmp-rejects", "--xmp-pick-label"}) {
    rate.get_option(marking)->needs(xmp);
  }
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
  query
      .add_option("-c,--config", options.configurationFile,
                  "Host configuration, whose tag definitions --tag must name and whose causes "
                  "the CSV has columns for")
      ->capture_default_str();
  addFilterOptions(query, options.filter);
  query.add_option("-f,--format", options.format, "Output format")
      ->check(CLI::IsMember({"table", "jsonl", "csv"}))
      ->capture_default_str();
}

// The switches of how a run talks, on every subcommand.
void addConsoleOptions(CLI::App& command, ConsoleOptions& options) {
  CLI::Option* quiet = command.add_flag("-q,--quiet", options.quiet,
                                        "No progress line, summary or notes: only the errors");
  command
      .add_flag("-v,--verbose", options.verbose,
                "Notes on what the run does, and its summary also when not on a terminal")
      ->excludes(quiet);
  command
      .add_option("--color", options.color,
                  "Colour on standard error: auto (on a terminal, unless NO_COLOR is set), "
                  "always, never")
      ->check(CLI::IsMember({"auto", "always", "never"}))
      ->capture_default_str();
}

constexpr const char* EXIT_STATUSES =
    "Exit status: 0 every image rated, 1 some could not be rated (each named on standard "
    "error) or an output could not be written, 2 usage, configuration or store error, 3 vyr "
    "rate found no image file.";

// Examples and exit statuses at the end of each subcommand's --help.
void addFooters(CLI::App& app, CLI::App& rate, CLI::App& query, CLI::App& report) {
  app.footer(std::string("Examples:\n"
                         "  vyr rate ~/Pictures/2024\n"
                         "  vyr rate --format csv ~/Pictures > ratings.csv\n"
                         "  vyr report -o cull.html ~/Pictures/2024\n"
                         "  vyr rate --help\n\n"
                         "Settings: options of each subcommand may be set in ") +
             "$XDG_CONFIG_HOME/vyr/config.toml (else ~/.config/vyr/config.toml), in a section "
             "named for it, e.g. [rate] with jobs = 4; the command line overrides them.\n\n" +
             EXIT_STATUSES);
  rate.footer(std::string("Examples:\n"
                          "  vyr rate ~/Pictures/2024 holiday.jpg        aligned table\n"
                          "  vyr rate --format jsonl --jobs 4 ~/Pictures  JSON Lines\n"
                          "  vyr rate --format csv ~/Pictures > r.csv     one fixed header\n"
                          "  vyr rate --db ratings.sqlite ~/Pictures      skip unchanged images\n"
                          "  vyr rate --xmp ~/Pictures/2024               XMP sidecars\n\n") +
              EXIT_STATUSES);
  query.footer(std::string("Examples:\n"
                           "  vyr query --db ratings.sqlite --below 0.3\n"
                           "  vyr query --db ratings.sqlite --tag Blurry --format csv\n"
                           "  vyr query --db ratings.sqlite --under ~/Pictures/2024\n\n"
                           "A --tag that the tag definitions lack is refused, with the nearest "
                           "names.\n") +
               EXIT_STATUSES);
  report.footer(std::string("Examples:\n"
                            "  vyr report -o cull.html ~/Pictures/2024\n"
                            "  vyr report --db ratings.sqlite --below 0.3 -o worst.html\n\n") +
                EXIT_STATUSES);
}

// Every worker and engine thread allocates from an arena of its own, which the allocator grows
// by what is asked plus 128 KB at a time, each step an mprotect call under the process's one
// lock of its address space: tens of thousands of steps in a run, which the threads wait on
// for each other. Steps of 16 MB make them few, and only reserve the address space: a page
// takes memory once it is used, as before.
void growHeapsInLargeSteps() { mallopt(M_TOP_PAD, 16 << 20); }

}  // namespace

int runCommand(int argc, char** argv) {
  reserveStandardStreams();
  vyr::host::routeStandardErrorByThread();
  growHeapsInLargeSteps();
  CLI::App app{"Rates the technical quality of photographs."};
  app.require_subcommand(1);
  app.set_version_flag("--version", versionText,
                       "Print the version, the engine's and the default networks' and exit");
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
  ConsoleOptions consoleOptions;
  for (CLI::App* command : {rate, query, report}) {
    addConsoleOptions(*command, consoleOptions);
  }
  addFooters(app, *rate, *query, *report);
  if (const auto settings =
          vyr::host::userSettingsFile(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"))) {
    app.set_config("--settings", *settings,
                   "The user's settings file, one [section] per subcommand")
        ->capture_default_str();
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    const int status = app.exit(error);
    return status == 0 ? ALL_RATED : USAGE_OR_CONFIGURATION_ERROR;
  }
  if (info->parsed()) {
    return printInfo();
  }
  const Console console = consoleFor(consoleOptions);
  try {
    if (query->parsed()) {
      return queryStore(queryOptions);
    }
    if (report->parsed()) {
      return options.database ? reportStore(options, console) : reportFiles(options, console);
    }
    return rateFiles(options, console);
  } catch (const vyr::host::ConfigurationError& error) {
    std::cerr << vyr::host::withControlCharactersEscaped(std::string("vyr: configuration error: ") +
                                                         error.what())
              << '\n';
    return USAGE_OR_CONFIGURATION_ERROR;
  } catch (const vyr::host::StoreError& error) {
    std::cerr << console.style.error(error.what()) << '\n';
    return USAGE_OR_CONFIGURATION_ERROR;
  } catch (const UsageError& error) {
    std::cerr << console.style.error(error.what()) << '\n';
    return USAGE_OR_CONFIGURATION_ERROR;
  } catch (const std::exception& error) {
    std::cerr << console.style.error(error.what()) << '\n';
    return SOME_FAILED;
  }
}

// Once a command has written and closed its outputs, the process ends at once: the engine's
// networks, its plug-in and its threads are left to the operating system rather than torn down
// (which takes tens of milliseconds and now and then, in sanitized builds, runs into memory that
// the engine's teardown no longer has mapped), and so are the program's static objects.
int main(int argc, char** argv) {
  const int status = runCommand(argc, argv);
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  std::_Exit(status);
}
