/*
 * Reads the list of calibration photographs and turns decoded images into network input.
 * readCalibrationPhotographs checks the list row by row and stops at the first error, so a caller
 * gets a complete list or an exception. For the images, prepareForNetwork builds on
 * coverForNetwork and cuts the window, and toPlanarFloats lays the result out as the flat vector
 * that NetworkRunner::run takes.
 */
#include "PhotographSet.hpp"

#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

#include <vyr/algorithms/misc/ResizePrimitives.hpp>
#include <vyr/algorithms/tagging/QualityWindow.hpp>

namespace vyr::tools::quality_model {

namespace {

const std::set<std::string> REGISTRIES = {"deb", "sdist", "wheel", "npm"};

}  // namespace

std::vector<Photograph> readCalibrationPhotographs(const std::filesystem::path& file,
                                                   const std::filesystem::path& fetchedFolder) {
  std::ifstream input(file);
  if (!input) {
    throw std::runtime_error("cannot read the photograph list " + file.string());
  }
  // Builds the exception without throwing it; the call sites throw.
  const auto fail = [&file](std::size_t line, const std::string& reason) {
    return std::runtime_error(file.string() + ":" + std::to_string(line) + ": " + reason);
  };
  std::vector<Photograph> photographs;
  std::set<std::string> paths;
  bool headerSeen = false;
  std::string text;
  // The counter also advances over comments and blank lines, so reported numbers match the file.
  for (std::size_t line = 1; std::getline(input, text); ++line) {
    if (text.empty() || text.front() == '#') {
      continue;
    }
    std::vector<std::string> fields;
    std::istringstream row(text);
    // Empty fields between tabs are kept, but an empty last field yields nothing, so a row without
    // its checksum counts 4 fields and is rejected.
    for (std::string field; std::getline(row, field, '\t');) {
      fields.push_back(field);
    }
    if (!headerSeen) {
      if (fields != std::vector<std::string>{"package", "version", "path", "split", "sha256"}) {
        throw fail(line, "expected the header \"package version path split sha256\"");
      }
      headerSeen = true;
      continue;
    }
    if (fields.size() != 5) {
      throw fail(line, "expected 5 tab-separated fields, found " + std::to_string(fields.size()));
    }
    if (fields[3] != "training" && fields[3] != "held-out") {
      throw fail(line, "unknown split \"" + fields[3] + "\"");
    }
    Photograph photograph{fields[0], fields[1], fields[2], fields[3] == "held-out", fields[4]};
    if (const auto colon = photograph.package.find(':'); colon != std::string::npos) {
      const std::string registry = photograph.package.substr(0, colon);
      if (REGISTRIES.count(registry) == 0) {
        throw fail(line, "unknown registry \"" + registry + "\"");
      }
      photograph.fetched = true;
      // Package "npm:pics", version "1.2" and path "a.jpg" give fetchedFolder/npm/pics/1.2/a.jpg.
      photograph.path = (fetchedFolder / registry / photograph.package.substr(colon + 1) /
                         photograph.version / photograph.path)
                            .string();
    }
    // Checked on the resolved path, so two packages may hold files of the same inner path.
    if (!paths.insert(photograph.path).second) {
      throw fail(line, "photograph listed twice: " + photograph.path);
    }
    photographs.push_back(photograph);
  }
  // Reached by an empty file or one with comments only; a header without rows returns an empty
  // list.
  if (!headerSeen) {
    throw std::runtime_error("the photograph list " + file.string() + " has no header");
  }
  return photographs;
}

cv::Mat coverForNetwork(const cv::Mat& photograph, int width, int height) {
  cv::Mat resized;
  algorithms::misc::resize(photograph, resized, cv::Size(width, height),
                           algorithms::misc::ResizeMethod::HIGH_QUALITY_COVER);
  return resized;
}

cv::Mat prepareForNetwork(const cv::Mat& photograph, int width, int height) {
  const cv::Mat resized = coverForNetwork(photograph, width, height);
  // The centred window the tagger cuts from a photograph without faces.
  const cv::Rect window = algorithms::tagging::qualityNetworkWindow(
      resized.size(), cv::Size(width, height), cv::Point2f(0.5F, 0.5F));
  // The window is a view into the resized image; the clone gives the caller its own continuous
  // pixels and lets the larger image be freed.
  return resized(window).clone();
}

// Planes follow the channel order of the input, B, G, R for a BGR image: pixels (1, 2, 3) and (4,
// 5, 6) become 1, 4, 2, 5, 3, 6. Values are not scaled here because the network's graph does that
// itself.
std::vector<float> toPlanarFloats(const cv::Mat& prepared) {
  std::vector<cv::Mat> channels;
  cv::split(prepared, channels);
  std::vector<float> planar;
  planar.reserve(prepared.total() * 3);
  for (const cv::Mat& channel : channels) {
    cv::Mat asFloat;
    channel.convertTo(asFloat, CV_32F);
    planar.insert(planar.end(), asFloat.begin<float>(), asFloat.end<float>());
  }
  return planar;
}

}  // namespace vyr::tools::quality_model
