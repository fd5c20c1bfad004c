#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>
#include <vyr/algorithms/misc/ImageWrapper.hpp>
#include <vyr/algorithms/misc/NeuralNetFactory.hpp>
#include <vyr/algorithms/misc/NeuralNetworkParameters.hpp>
#include <vyr/algorithms/neural_net_interface/NeuralNet.hpp>
#include <vyr/algorithms/tagging/AnnotationMap.hpp>
#include <vyr/algorithms/tagging/Tagger.hpp>
#include <vyr/plugin/TypeMap.hpp>

#include "DetailCombination.hpp"
#include "FileRating.hpp"
#include "configuration/HostConfiguration.hpp"
#include "decode/FullResolutionSource.hpp"
#include "faces/FaceSegmenter.hpp"
#include "loading/PluginLibrary.hpp"
#include "rating/networks/EntireImageSegmenter.hpp"

namespace vyr::host {

/// How the rater sets the engine and the faces up.
struct RaterOptions {
  /// With faces not reported, none are searched for: the face detector, the face mesh and the
  /// eye network are neither loaded nor run, the tagger's window is centred and the subject's
  /// window placed where the photograph shows most detail, as without faces. A photograph with
  /// faces may then rate differently; one without rates the same.
  bool reportFaces = true;
  /// The most images rated at once: the networks are compiled for a number of streams that
  /// follows it (one each for the tagger's networks, one for every 8 for the host's own).
  unsigned int concurrentRatings = 1;
  /// The engine's cache of compiled networks; empty for none.
  std::filesystem::path modelCacheFolder;
  /// The folder of the engine's device plug-ins.
  std::filesystem::path engineLibraryFolder;
};

/// The host side of the image-quality tagger: loads the plug-in library, creates and sets up
/// its tagger, and rates images with it. After construction `rate` may run on many threads
/// at once, each with its own face segmenter.
class QualityRater {
 public:
  /// The set-up steps, in the order the tagger expects them. Throws ConfigurationError when a
  /// step fails.
  QualityRater(const HostConfiguration& configuration, const std::filesystem::path& libraryFile,
               const RaterOptions& options);
  ~QualityRater();
  QualityRater(const QualityRater&) = delete;
  QualityRater& operator=(const QualityRater&) = delete;

  /// Rates an 8-bit BGR or grey image: the tagger's tags with the network's score, then the
  /// host's low or high quality tag when the score lies beyond a threshold, and, when the
  /// configuration names a cause layer, the strength of each cause and the tag of each cause
  /// above its threshold; the faces, and the part of the image that the network saw.
  /// `seeCover`, when given, sees the tagger's cover resize of the image: the whole image in
  /// BGR, covering the network's input, from which a small copy costs little. With a detail
  /// network, its windows come from `fullResolution`, the photograph that `image` was decoded
  /// from; without one, from `image` itself.
  Rating rate(const cv::Mat& image, FaceSegmenter& faceSegmenter,
              const std::function<void(const cv::Mat&)>& seeCover = nullptr,
              const FullResolutionSource* fullResolution = nullptr) const;

  /// Whether ratings cut windows of the photograph at full resolution, and the size and count of
  /// the windows (none without a detail network).
  cv::Size detailWindowSize() const { return detailInput; }
  unsigned int detailWindowCount() const;

  /// A face segmenter for one worker: its own Haar cascade, or the shared face networks; one
  /// without a detector when faces are not reported, since none are searched for then.
  std::unique_ptr<FaceSegmenter> makeFaceSegmenter() const;

  /// The smallest size, in either orientation, that an image may be decoded at and still be
  /// rated as from its full size: every network's input with room for the cover resize to
  /// filter, and the face detector's working size.
  cv::Size leastImageSize() const;

 private:
  [[noreturn]] void fail(const std::string& message) const;
  void checkFaceCascade() const;
  void createTagger();
  void configureNetworkFactory();
  void addHostNetwork(std::map<std::string, algorithms::misc::NeuralNetworkParameters>& parameters,
                      const std::string& name, const NetworkFiles& files) const;
  void createNetworks();
  void loadRatingNetworks();
  struct TaggerCover {
    cv::Mat image;
    cv::Size target;
  };
  TaggerCover taggerCover(algorithms::misc::ImageWrapper& wrapper) const;
  cv::Rect2f networkWindowOf(const TaggerCover& cover,
                             const algorithms::misc::ImageWrapper& wrapper) const;
  void tagClosedEyes(Rating& rating) const;
  void deferPortraitNetwork();
  bool measuresEyesWithTheEyeNetwork() const;
  void loadDetailNetwork();
  std::optional<DetailCombination> rateDetail(const cv::Mat& cover,
                                              const std::vector<FaceReport>& faces,
                                              const FullResolutionSource& fullResolution,
                                              Rating& rating) const;
  DetailWindow rateDetailWindow(const cv::Mat& pixels) const;
  std::vector<std::pair<unsigned int, float>> taggerCauseTags(
      const std::vector<CauseStrength>& causes) const;
  void setUpTagger();
  void checkTaggerLayers();
  std::vector<std::string> ratingLayers(const std::string& name) const;
  void checkRatingValues(
      const std::string& name,
      const std::unordered_map<std::string, algorithms::neural_net_interface::Shape>& shapes) const;
  void checkDeferredPortraitNetwork() const;
  void readCausesWithTheScore();
  void loadQualityTags();

  HostConfiguration configuration;
  RaterOptions options;
  // The portrait network is compiled on the first portrait image.
  bool portraitDeferred;
  // Declared first so that it is destroyed last: the tagger's code lives in it.
  PluginLibrary library;
  plugin::TypeMap typeMap;
  // The tagger holds the factory without owning it, so the factory must outlive the tagger.
  algorithms::misc::NeuralNetFactory networkFactory;
  algorithms::tagging::AnnotationMap qualityTags;
  EntireImageSegmenter entireImageSegmenter;
  std::unique_ptr<algorithms::tagging::Tagger> tagger;
  std::shared_ptr<const algorithms::neural_net_interface::NeuralNet> faceDetectionNetwork;
  std::unique_ptr<EyeOpennessMeter> eyeMeter;
  // The input of the landscape network, from which the tagger takes its target size.
  cv::Size landscapeInput;
  // The host's own detail network, when the configuration names one, and its input.
  std::shared_ptr<const algorithms::neural_net_interface::NeuralNet> detailNetwork;
  cv::Size detailInput;
};

/// QualityRater::leastImageSize for a configuration, without loading its networks: an image
/// decoded at this size has the size that the rating decoded it at.
cv::Size leastImageSizeFor(const HostConfiguration& configuration);

}  // namespace vyr::host
