#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace vyr::tools::quality_model {

/// A photograph of the calibration set: the package (and its version) that ships it, its path,
/// the side of the split it belongs to and the SHA-256 of the file. A package named with a
/// registry prefix ("deb:", "sdist:", "wheel:", "npm:") is fetched rather than installed.
struct Photograph {
  std::string package;
  std::string version;
  std::string path;
  bool heldOut = false;
  std::string sha256;
  bool fetched = false;
};

/// Reads the list of calibration photographs (data/calibration-photographs.tsv): a header line
/// "package version path split sha256", then one tab-separated row per photograph, split
/// "training" or "held-out"; lines starting with '#' are comments. The path of a fetched
/// photograph lies inside its package, which scripts/fetch_calibration_photographs.py unpacks
/// to `fetchedFolder`/REGISTRY/NAME/VERSION; it is returned resolved there. Throws
/// std::runtime_error, naming the file and the line, for a file that cannot be read, a row with
/// another number of fields, an unknown split or registry, or a photograph listed twice.
std::vector<Photograph> readCalibrationPhotographs(const std::filesystem::path& file,
                                                   const std::filesystem::path& fetchedFolder);

/// The tagger's high-quality cover resize of a BGR photograph to `width` x `height`, before the
/// window is cut: the size at which the calibration degrades each photograph.
cv::Mat coverForNetwork(const cv::Mat& photograph, int width, int height);

/// Brings a BGR photograph to the network input the way the tagger does: the high-quality
/// cover resize to `width` x `height`, then the centred window of that size.
cv::Mat prepareForNetwork(const cv::Mat& photograph, int width, int height);

/// The prepared image as 3 x height x width floats, plane by plane, raw values 0 to 255.
std::vector<float> toPlanarFloats(const cv::Mat& prepared);

}  // namespace vyr::tools::quality_model
