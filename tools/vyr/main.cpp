// vyr: the command-line host of the image-quality tagger.

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <CLI/CLI.hpp>
#include <opencv2/core/utils/logger.hpp>

#include <vyr/vyr.hpp>

#include "ContactSheet.hpp"
#include "ContactSheetFile.hpp"
#include "FaceSegmenter.hpp"
#include "HostConfiguration.hpp"
#include "ImageDecoder.hpp"
#include "ImageFileDiscovery.hpp"
#include "ModelCacheFolder.hpp"
#include "ParallelRating.hpp"
#include "ProgressLine.hpp"
#include "QualityRater.hpp"
#include "RatingWriter.hpp"
#include "TemporaryDirectory.hpp"
#include "Thumbnail.hpp"

namespace {

// Exit statuses.
constexpr int ALL_RATED = 0;
constexpr int SOME_FAILED = 1;
constexpr int USAGE_OR_CONFIGURATION_ERROR = 2;

struct RateOptions {
  std::vector<std::filesystem::path> inputs;
  std::filesystem::path configurationFile = VYR_DEFAULT_CONFIGURATION;
  std::filesystem::path libraryFile = VYR_DEFAULT_LIBRARY;
  std::string format = "table";
  std::filesystem::path output = "vyr-report.html";
  unsigned int jobs = std::max(1U, std::thread::hardware_concurrency());
  bool reportFaces = true;
  bool modelCache = true;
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

// What a run sets up before its rater: the configuration, the temporary directory and the files.
struct RunSetUp {
  vyr::host::HostConfiguration configuration;
  std::vector<std::filesystem::path> files;
};

RunSetUp setUpRun(const RateOptions& options) {
  using namespace vyr::host;
  RunSetUp run{readHostConfiguration(options.configurationFile), {}};
  if (const auto warning = fallBackFromAnUnusableTemporaryDirectory()) {
    std::cerr << withControlCharactersEscaped("vyr: warning: " + *warning) << '\n';
  }
  run.files = findImageFiles(options.inputs);
  return run;
}

vyr::host::QualityRater makeRater(const RateOptions& options, const RunSetUp& run) {
  using namespace vyr::host;
  RaterOptions raterOptions;
  raterOptions.reportFaces = options.reportFaces;
  raterOptions.concurrentRatings = workerCount(options.jobs, run.files.size());
  raterOptions.engineLibraryFolder = VYR_ENGINE_LIBRARY_FOLDER;
  if (options.modelCache) {
    raterOptions.modelCacheFolder = usableModelCacheFolder(
        modelCacheFolderFor(std::getenv("XDG_CACHE_HOME"), std::getenv("HOME")));
  }
  return QualityRater(run.configuration, options.libraryFile, raterOptions);
}

// Sees, on a worker's thread, a file's decoded image and the tagger's cover resize of it.
using ImageWatcher =
    std::function<void(const std::filesystem::path&, const cv::Mat& decoded, const cv::Mat& cover)>;

// Rates the files on the workers and hands every outcome to `deliver` in input order, with the
// progress line shown; `watchImages`, when given, sees each rated image. Returns how many files
// could not be rated.
std::size_t rateFilesInOrder(const std::vector<std::filesystem::path>& files, unsigned int jobs,
                             const vyr::host::QualityRater& rater, const ImageWatcher& watchImages,
                             const std::function<void(const vyr::host::FileRating&)>& deliver) {
  using namespace vyr::host;
  // The workers are the parallelism: each image's decoding, face search and resizing stays on
  // its worker's thread, so that --jobs N keeps N cores busy and no more, and workers do not
  // compete for OpenCV's thread pool.
  cv::setNumThreads(1);
  // A failure is reported by its one error line; OpenCV's own warnings would add more.
  cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);

  ProgressLine progress(std::cerr, isatty(STDERR_FILENO) == 1, files.size());
  std::size_t delivered = 0;
  std::size_t failed = 0;
  const auto makeFileRater = [&rater, &watchImages]() -> FileRater {
    // One segmenter per worker: a face cascade is not to be shared between threads.
    std::shared_ptr<FaceSegmenter> faceSegmenter = rater.makeFaceSegmenter();
    return [&rater, &watchImages, faceSegmenter](const std::filesystem::path& file) {
      const cv::Mat image = decodeImage(file, rater.leastImageSize());
      if (!watchImages) {
        return rater.rate(image, *faceSegmenter);
      }
      return rater.rate(image, *faceSegmenter,
                        [&](const cv::Mat& cover) { watchImages(file, image, cover); });
    };
  };
  const auto deliverShown = [&](const FileRating& outcome) {
    if (!outcome.rating) {
      ++failed;
      progress.message(withControlCharactersEscaped("vyr: error: " + outcome.path.string() + ": " +
                                                    outcome.error));
    }
    deliver(outcome);
    progress.update(++delivered);
  };
  rateInOrder(files, jobs, makeFileRater, deliverShown);
  progress.finish();
  return failed;
}

int rateFiles(const RateOptions& options) {
  using namespace vyr::host;
  const RunSetUp run = setUpRun(options);
  const QualityRater rater = makeRater(options, run);
  const auto writer = makeRatingWriter(outputFormatFromName(options.format), std::cout,
                                       {pathColumnWidth(run.files), options.reportFaces});
  const std::size_t failed = rateFilesInOrder(run.files, options.jobs, rater, nullptr,
                                              [&writer](const FileRating& outcome) {
                                                if (outcome.rating) {
                                                  writer->write(outcome);
                                                }
                                              });
  writer->finish();
  return failed == 0 ? ALL_RATED : SOME_FAILED;
}

int reportFiles(const RateOptions& options) {
  using namespace vyr::host;
  const RunSetUp run = setUpRun(options);
  const QualityRater rater = makeRater(options, run);
  ContactSheetFile page(options.output);
  // Thumbnails are made on the workers from what the rating already made of the image.
  ThumbnailsByFile thumbnails;
  std::vector<ContactSheetEntry> entries;
  const std::size_t failed = rateFilesInOrder(
      run.files, options.jobs, rater,
      [&thumbnails](const std::filesystem::path& file, const cv::Mat& decoded,
                    const cv::Mat& cover) {
        thumbnails.add(file, makeThumbnail(thumbnailSource(decoded, cover)));
      },
      [&thumbnails, &entries](const FileRating& outcome) {
        entries.push_back({outcome, thumbnails.take(outcome.path), modificationTime(outcome.path)});
      });
  ContactSheetSettings settings;
  settings.lowThreshold = run.configuration.lowQuality.threshold;
  settings.highThreshold = run.configuration.highQuality.threshold;
  settings.created = currentTimeText();
  page.write(entries, settings);
  std::cerr << withControlCharactersEscaped("vyr: contact sheet written to " +
                                            options.output.string())
            << '\n';
  return failed == 0 ? ALL_RATED : SOME_FAILED;
}

void addRunOptions(CLI::App& rate, RateOptions& options) {
  rate.add_option("paths", options.inputs, "Image files and folders (searched recursively)")
      ->required();
  rate.add_option("-c,--config", options.configurationFile,
                  "Host configuration: networks, tag definitions, segmenters, thresholds")
      ->capture_default_str();
  rate.add_option("--library", options.libraryFile, "The plug-in library to load")
      ->capture_default_str();
  rate.add_option("-j,--jobs", options.jobs, "Images rated at once")
      ->check(CLI::Range(1U, 1024U))
      ->capture_default_str();
  rate.add_flag("!--no-model-cache", options.modelCache,
                "Compile the networks afresh instead of keeping them in the user's cache folder");
  rate.add_flag("!--no-faces", options.reportFaces,
                "Report no faces and eyes; faces are then searched for only where the rating "
                "needs them, with the same scores");
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Rates the technical quality of photographs."};
  app.require_subcommand(1);
  auto* info = app.add_subcommand("info", "Print the library's version and the inference devices");
  auto* rate = app.add_subcommand("rate", "Rate image files and folders of images");
  auto* report = app.add_subcommand(
      "report", "Rate image files and folders and write a contact sheet to look at in a browser");
  RateOptions options;
  addRunOptions(*rate, options);
  rate->add_option("-f,--format", options.format, "Output format")
      ->check(CLI::IsMember({"table", "jsonl", "csv"}))
      ->capture_default_str();
  addRunOptions(*report, options);
  report->add_option("-o,--output", options.output, "The HTML file to write")
      ->capture_default_str();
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
    return report->parsed() ? reportFiles(options) : rateFiles(options);
  } catch (const vyr::host::ConfigurationError& error) {
    std::cerr << vyr::host::withControlCharactersEscaped(std::string("vyr: configuration error: ") +
                                                         error.what())
              << '\n';
    return USAGE_OR_CONFIGURATION_ERROR;
  } catch (const std::exception& error) {
    std::cerr << vyr::host::withControlCharactersEscaped(std::string("vyr: error: ") + error.what())
              << '\n';
    return SOME_FAILED;
  }
}
