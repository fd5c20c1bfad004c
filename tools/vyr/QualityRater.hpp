#pragma once

#include <filesystem>
#include <memory>

#include <opencv2/core.hpp>
#include <vyr/vyr.hpp>

#include "EntireImageSegmenter.hpp"
#include "FaceSegmenter.hpp"
#include "FileRating.hpp"
#include "HostConfiguration.hpp"
#include "PluginLibrary.hpp"

namespace vyr::host {

/// The host side of the image-quality tagger: loads the plug-in library, creates and sets up
/// its tagger, and rates images with it. After construction `rate` may run on many threads
/// at once, each with its own face segmenter.
class QualityRater {
 public:
  /// The set-up steps, in the order the tagger expects them; `engineLibraryFolder` holds the
  /// engine's device plug-ins. Throws ConfigurationError when a step fails.
  QualityRater(const HostConfiguration& configuration, const std::filesystem::path& libraryFile,
               const std::filesystem::path& engineLibraryFolder);
  ~QualityRater();
  QualityRater(const QualityRater&) = delete;
  QualityRater& operator=(const QualityRater&) = delete;

  /// Rates an 8-bit BGR or grey image: the tagger's tags with the network's score, then the
  /// host's low or high quality tag when the score lies beyond a threshold.
  Rating rate(const cv::Mat& image, FaceSegmenter& faceSegmenter) const;

  /// The smallest size, in either orientation, that an image may be decoded at and still be
  /// rated as from its full size: every network's input with room for the cover resize to
  /// filter, and the face detector's working size.
  cv::Size leastImageSize() const;

 private:
  void createTagger();
  void configureNetworkFactory(const std::filesystem::path& engineLibraryFolder);
  void setUpTagger();
  void checkTaggerLayers();
  void loadQualityTags();

  HostConfiguration configuration;
  // Declared first so that it is destroyed last: the tagger's code lives in it.
  PluginLibrary library;
  plugin::TypeMap typeMap;
  // The tagger holds the factory without owning it, so the factory must outlive the tagger.
  algorithms::misc::NeuralNetFactory networkFactory;
  algorithms::tagging::AnnotationMap qualityTags;
  EntireImageSegmenter entireImageSegmenter;
  std::unique_ptr<algorithms::tagging::Tagger> tagger;
};

}  // namespace vyr::host
