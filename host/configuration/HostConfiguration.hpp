#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vyr::host {

/// A fault in the host configuration or in a file it names; the message says which.
class ConfigurationError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// One network: the engine key ("intel"), its two files and input size, the output layer
/// whose value is the rating, and the key of the number format it computes in on the CPU
/// ("f32" unless the configuration asks for "bf16").
struct NetworkConfiguration {
  std::string name;
  std::string engine;
  std::filesystem::path descriptionFile;
  std::filesystem::path weightsFile;
  unsigned int inputWidth = 0;
  unsigned int inputHeight = 0;
  std::string layerUsedByTagger;
  std::string inferencePrecision = "f32";
};

/// A rating below `threshold` (low band) or above it (high band) earns the tag of the tag
/// tree's node `tagIndex`, scored by how far the rating lies beyond the threshold.
struct QualityBand {
  float threshold = 0.0F;
  unsigned int tagIndex = 0;
};

/// The star rating written into sidecars: a score at or above `thresholds[k]` earns k + 2
/// stars (one star below the first), and a score below `rejectBelow`, when it is set, is
/// written as rejected (-1).
struct StarRatingBands {
  std::array<float, 4> thresholds = {0.2F, 0.4F, 0.6F, 0.8F};
  std::optional<float> rejectBelow;
};

/// A network's two files, for networks the host runs itself.
struct NetworkFiles {
  std::filesystem::path descriptionFile;
  std::filesystem::path weightsFile;
};

/// How faces are found: MediaPipe's face detection network on the engine, with its face mesh
/// network for the eyes, or OpenCV's Haar cascade, which needs no second model and finds no
/// eyes.
enum class FaceDetectorKind { NEURAL, HAAR };

/// Both eyes of a face below `threshold` openness count as closed; an image with such a face
/// earns the tag of node `tagIndex`, scored by how far the more open eye lies below it.
struct EyesClosedBand {
  float threshold = 0.0F;
  unsigned int tagIndex = 0;
};

/// One cause of low quality, reported by the network as one value of its cause layer: a
/// strength above `threshold` earns the tag of node `tagIndex`, scored by how far the strength
/// lies beyond the threshold.
struct CauseTag {
  std::string name;
  float threshold = 0.0F;
  unsigned int tagIndex = 0;

  bool operator==(const CauseTag& other) const {
    return name == other.name && threshold == other.threshold && tagIndex == other.tagIndex;
  }
  bool operator!=(const CauseTag& other) const { return !(*this == other); }
};

/// The network's cause layer and one tag per value of it, in the layer's order, as the network
/// states them beside it (CauseList.hpp) or a configuration names them.
struct CauseConfiguration {
  std::string layer;
  std::vector<CauseTag> tags;
  /// The network's cause list they were read from; empty when the configuration names them.
  std::filesystem::path listFile;

  /// Where `key` ("layer", "tagIndex") was read from, for messages: "\"causes\".\"layer\"" in
  /// the configuration, or "\"layer\" in LIST".
  std::string whereIs(const std::string& key) const;

  /// The same causes, wherever they were read from.
  bool operator==(const CauseConfiguration& other) const {
    return layer == other.layer && tags == other.tags;
  }
  bool operator!=(const CauseConfiguration& other) const { return !(*this == other); }
};

/// The most windows a detail view rates in one image.
inline constexpr unsigned int MAXIMUM_DETAIL_WINDOWS = 8;

/// The host's own detail view: a network that rates windows of the photograph at its own
/// resolution (the first on its largest face, else where its most detail is, the others at the
/// next most detailed places), and the share of its score in the score the host reports, the
/// rest being the tagger's.
struct DetailNetworkConfiguration {
  NetworkFiles files;
  float share = 0.0F;
  /// How many windows it rates, 1 to MAXIMUM_DETAIL_WINDOWS.
  unsigned int windows = 3;
  /// The causes it states beside its description (CauseList.hpp), the tagger's causes by name
  /// and order, each with the detail view's own threshold (at 1 or above the detail view never
  /// gives that cause's tag); absent for a network that states none.
  std::optional<CauseConfiguration> causes;
  /// The node of the tag given when the subject is blurred while the rest of the frame is
  /// sharp; absent when the configuration names none: a blurred subject is then "Blurry".
  std::optional<unsigned int> outOfFocusTagIndex;
};

/// Everything the host needs to set the tagger up. Paths are absolute or relative to the
/// working folder, already resolved against the configuration file's folder.
struct HostConfiguration {
  /// The file the configuration was read from, which messages about it name.
  std::filesystem::path file;
  std::vector<NetworkConfiguration> networks;
  std::string landscapeNetwork;
  std::string portraitNetwork;
  std::filesystem::path tagDefinitionFile;
  std::string entireImageSegmenter;
  std::string faceSegmenter;
  FaceDetectorKind faceDetector = FaceDetectorKind::NEURAL;
  /// Set for the Haar detector.
  std::filesystem::path faceCascadeFile;
  /// Set for the neural detector.
  NetworkFiles faceDetectionNetwork;
  NetworkFiles faceLandmarkNetwork;
  /// The eye network that finds the lids in a cut-out of each eye; without it the face mesh's
  /// own eye landmarks measure the eyes.
  std::optional<NetworkFiles> eyeNetwork;
  EyesClosedBand eyesClosed;
  QualityBand lowQuality;
  QualityBand highQuality;
  /// The configuration's "causes", else the causes stated beside the tagger's networks; absent
  /// when neither names any: then no causes are reported.
  std::optional<CauseConfiguration> causes;
  StarRatingBands starRatings;
  /// Absent when the configuration names no detail network: the tagger's score is reported.
  std::optional<DetailNetworkConfiguration> detailNetwork;
};

/// Reads a JSON host configuration. Relative paths in it are taken relative to the file's
/// folder. Throws ConfigurationError for a file that cannot be read or parsed, a missing,
/// mistyped or unknown key, thresholds that are not 0 < low <= high < 1, a cause threshold
/// outside (0, 1) or two causes of one name (in "causes" or in a network's cause list), a
/// landscape and a portrait network of different files that state different causes, a
/// landscape or portrait network that is not among the networks, a landscape network narrower than
/// high or a portrait network whose input is not the landscape input turned, segmenters of one
/// name, or a named file that does not exist. "faceDetector" ("neural" when absent, or "haar")
/// decides which face keys are required: "faceDetectionNetwork", "faceLandmarkNetwork" and
/// "eyesClosed", or "faceCascade"; "eyeNetwork" is optional. The star rating bands
/// ("starRatings") and the detail network ("detailNetwork", with a "share" above 0 and at most
/// 1, optional "windows" from 1 to 8 and "outOfFocus" with its "tagIndex") are optional; a
/// detail network's cause list must name the tagger's causes in their order.
HostConfiguration readHostConfiguration(const std::filesystem::path& file);

/// The network of `configuration.networks` named `name`. Throws std::out_of_range when there is
/// none (a configuration that was read always has its landscape and portrait networks).
const NetworkConfiguration& networkNamed(const HostConfiguration& configuration,
                                         const std::string& name);

}  // namespace vyr::host
