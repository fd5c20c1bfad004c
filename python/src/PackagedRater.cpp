#include "PackagedRater.hpp"

#include <dlfcn.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>

#include <vyr/Version.hpp>

#include <openvino/core/version.hpp>

#include "configuration/ModelCacheFolder.hpp"
#include "decode/FullResolutionSource.hpp"
#include "decode/ImageDecoder.hpp"
#include "output/RatingRecord.hpp"
#include "rating/ParallelRating.hpp"

namespace vyr::python {

namespace {

// The file a loaded function lives in: the very copy the dynamic loader chose.
std::filesystem::path loadedFileOf(const void* function) {
  Dl_info information{};
  if (dladdr(function, &information) == 0 || information.dli_fname == nullptr) {
    throw host::ConfigurationError("the loaded libraries cannot be located");
  }
  return std::filesystem::canonical(information.dli_fname);
}

// The library this module is linked with: the registration path loads that same file, so that
// one copy of the library, with one engine core, lives in the process.
std::filesystem::path linkedPluginLibrary() {
  return loadedFileOf(reinterpret_cast<const void*>(&vyr::getVersion));
}

unsigned int checkedJobs(unsigned int jobs) {
  if (jobs == 0 || jobs > host::MAXIMUM_JOBS) {
    throw std::invalid_argument("jobs must be from 1 to " + std::to_string(host::MAXIMUM_JOBS));
  }
  return jobs;
}

// As the command-line host sets its rater up by default: faces reported, networks compiled for
// streams that follow the number of images rated at once, kept in the user's cache of compiled
// networks.
host::RaterOptions raterOptions(unsigned int jobs) {
  host::RaterOptions options;
  options.concurrentRatings = jobs;
  options.modelCacheFolder = host::usableModelCacheFolder(
      host::modelCacheFolderFor(std::getenv("XDG_CACHE_HOME"), std::getenv("HOME")));
  options.engineLibraryFolder = loadedEngineFolder();
  return options;
}

}  // namespace

std::filesystem::path loadedEngineFolder() {
  return loadedFileOf(reinterpret_cast<const void*>(&ov::get_openvino_version)).parent_path();
}

PackagedRater::PackagedRater(const std::filesystem::path& configurationFile, unsigned int jobs)
    : configuration(host::readHostConfiguration(configurationFile)),
      jobs(checkedJobs(jobs)),
      rater(configuration, linkedPluginLibrary(), raterOptions(this->jobs)),
      faceSegmenters([this] { return rater.makeFaceSegmenter(); }) {
  // Each image's work stays on the thread that rates it, as in the host: callers' threads and
  // the jobs are the parallelism, and they do not compete for OpenCV's thread pool.
  cv::setNumThreads(1);
}

host::Rating PackagedRater::rateDecoded(const cv::Mat& image) const {
  const std::shared_ptr<host::FaceSegmenter> faceSegmenter = faceSegmenters.lend();
  return rater.rate(image, *faceSegmenter);
}

host::Rating PackagedRater::rateFromFile(const std::filesystem::path& file,
                                         host::FaceSegmenter& faceSegmenter) const {
  const std::vector<std::uint8_t> bytes = host::readImageFile(file);
  const cv::Mat image = host::decodeImageFile(bytes, file, rater.leastImageSize()).pixels;
  const host::FullResolutionSource fullResolution =
      host::FullResolutionSource::of(bytes, file, image);
  return rater.rate(image, faceSegmenter, nullptr, &fullResolution);
}

Outcome PackagedRater::rateFile(const std::filesystem::path& file) const {
  try {
    nlohmann::json record = host::ratingRecord(rateFromFile(file, *faceSegmenters.lend()));
    host::addPathFields(record, file);
    return {std::move(record), {}};
  } catch (const std::exception& error) {
    return {nullptr, error.what()};
  }
}

Outcome PackagedRater::rateImage(const cv::Mat& image) const {
  try {
    return {host::ratingRecord(rateDecoded(image)), {}};
  } catch (const std::exception& error) {
    return {nullptr, error.what()};
  }
}

std::vector<Outcome> PackagedRater::rateFiles(
    const std::vector<std::filesystem::path>& files) const {
  std::vector<Outcome> outcomes;
  outcomes.reserve(files.size());
  const auto makeRater = [this]() -> host::FileRater {
    return [this, faceSegmenter = faceSegmenters.lend()](const std::filesystem::path& file) {
      return rateFromFile(file, *faceSegmenter);
    };
  };
  host::rateInOrder(files, jobs, makeRater, [&outcomes](const host::FileRating& outcome) {
    if (outcome.rating) {
      nlohmann::json record = host::ratingRecord(*outcome.rating);
      host::addPathFields(record, outcome.path);
      outcomes.push_back({std::move(record), {}});
    } else {
      outcomes.push_back({nullptr, outcome.error});
    }
  });
  return outcomes;
}

}  // namespace vyr::python
