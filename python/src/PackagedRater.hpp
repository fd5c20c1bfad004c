#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <opencv2/core.hpp>

#include "FaceSegmenterPool.hpp"
#include "configuration/HostConfiguration.hpp"
#include "rating/QualityRater.hpp"

namespace vyr::python {

/// An image that could not be rated; the message says why (for a file, after its path).
class RatingError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// What became of one file of a batch: its rating record, or the reason there is none (null
/// record).
struct FileOutcome {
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

  /// The rating record of the image file as the host's JSON Lines give it, the path aside.
  /// Throws RatingError, its message the path and the reason.
  nlohmann::json rateFile(const std::filesystem::path& file) const;

  /// The rating record of an 8-bit BGR or grey image. Throws RatingError.
  nlohmann::json rateImage(const cv::Mat& image) const;

  /// Rates the files on the rater's jobs, one outcome per file in their order; a file that
  /// fails does not stop the others.
  std::vector<FileOutcome> rateFiles(const std::vector<std::filesystem::path>& files) const;

  unsigned int getJobs() const { return jobs; }

 private:
  host::Rating rateDecoded(const cv::Mat& image) const;

  host::HostConfiguration configuration;
  unsigned int jobs;
  host::QualityRater rater;
  mutable FaceSegmenterPool faceSegmenters;
};

/// The folder of the engine library this process has loaded, which holds its device plug-ins.
std::filesystem::path loadedEngineFolder();

}  // namespace vyr::python
