#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <opencv2/core.hpp>

#include "FaceSegmenterPool.hpp"
#include "configuration/HostConfiguration.hpp"
#include "rating/QualityRater.hpp"

namespace vyr::python {

/// What became of one image: its rating record, or the reason there is none (null record), as
/// the host's error line gives it after the path.
struct Outcome {
  nlohmann::json record;
  std::string error;
};

/// The command-line host's rating set up once for a Python process: the same configuration
/// file, the same plug-in library loaded through its registration function, the same decoding
/// and face search, so that a rating here equals the host's. Every method may run on many
/// threads at once.
class PackagedRater {
 public:
  /// Reads the configuration and loads the networks; throws host::ConfigurationError.
  PackagedRater(const std::filesystem::path& configurationFile, unsigned int jobs);

  /// The rating record of the image file as the host's JSON Lines give it, its path included.
  Outcome rateFile(const std::filesystem::path& file) const;

  /// The rating record of an 8-bit BGR or grey image.
  Outcome rateImage(const cv::Mat& image) const;

  /// Rates the files on the rater's jobs (at most host::MAXIMUM_JOBS threads, one per file at
  /// most), one outcome per file in their order; a file that fails does not stop the others.
  std::vector<Outcome> rateFiles(const std::vector<std::filesystem::path>& files) const;

  unsigned int getJobs() const { return jobs; }

 private:
  host::Rating rateDecoded(const cv::Mat& image) const;
  // A file as the command line rates it: a detail network's windows at full resolution.
  host::Rating rateFromFile(const std::filesystem::path& file,
                            host::FaceSegmenter& faceSegmenter) const;

  host::HostConfiguration configuration;
  unsigned int jobs;
  host::QualityRater rater;
  mutable FaceSegmenterPool faceSegmenters;
};

/// The folder of the engine library this process has loaded, which holds its device plug-ins.
std::filesystem::path loadedEngineFolder();

}  // namespace vyr::python
