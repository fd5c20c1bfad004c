#include "HostConfiguration.hpp"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include <nlohmann/json.hpp>

namespace vyr::host {

namespace {

using nlohmann::json;

class ConfigurationReader {
 public:
  explicit ConfigurationReader(std::filesystem::path file)
      : file(std::move(file)), folder(this->file.parent_path()) {}

  HostConfiguration read() const {
    const json document = parse();
    requireObject(document, "the configuration");
    allowOnly(document, "the configuration",
              {"networks", "landscapeNetwork", "portraitNetwork", "tagDefinitions",
               "entireImageSegmenter", "faceSegmenter", "faceDetector", "faceCascade",
               "faceDetectionNetwork", "faceLandmarkNetwork", "eyeNetwork", "eyesClosed",
               "lowQuality", "highQuality", "causes", "starRatings", "detailNetwork"});
    HostConfiguration configuration;
    configuration.file = file;
    configuration.networks = networks(member(document, "networks", "the configuration"));
    configuration.landscapeNetwork = text(document, "landscapeNetwork", "the configuration");
    configuration.portraitNetwork = text(document, "portraitNetwork", "the configuration");
    configuration.tagDefinitionFile = existingFile(document, "tagDefinitions", "the configuration");
    configuration.entireImageSegmenter =
        text(document, "entireImageSegmenter", "the configuration");
    configuration.faceSegmenter = text(document, "faceSegmenter", "the configuration");
    readFaceDetector(document, configuration);
    configuration.lowQuality = band(document, "lowQuality");
    configuration.highQuality = band(document, "highQuality");
    if (document.contains("causes")) {
      configuration.causes = causes(document["causes"]);
    }
    if (document.contains("starRatings")) {
      configuration.starRatings = starRatings(document.at("starRatings"));
    }
    if (document.contains("detailNetwork")) {
      configuration.detailNetwork = detailNetwork(document.at("detailNetwork"));
    }
    checkNetworkNamed(configuration, configuration.landscapeNetwork, "landscapeNetwork");
    checkNetworkNamed(configuration, configuration.portraitNetwork, "portraitNetwork");
    checkThresholds(configuration);
    checkNetworkInputs(configuration);
    checkSegmenterNames(configuration);
    return configuration;
  }

 private:
  [[noreturn]] void fail(const std::string& message) const {
    throw ConfigurationError(file.string() + ": " + message);
  }

  json parse() const {
    std::error_code error;
    if (std::filesystem::is_directory(file, error)) {
      fail("is a folder, not a configuration file");
    }
    // A pipe or a device would be read without end, or block the run before it starts.
    if (std::filesystem::exists(file, error) && !std::filesystem::is_regular_file(file, error)) {
      fail("is not a regular file");
    }
    std::ifstream stream(file);
    if (!stream) {
      fail("cannot be read");
    }
    try {
      return json::parse(stream);
    } catch (const json::exception& error) {
      // Out-of-range numbers such as 1e400 fail with an error other than a parse error.
      fail(std::string("is not valid JSON: ") + error.what());
    }
  }

  void requireObject(const json& value, const std::string& where) const {
    if (!value.is_object()) {
      fail(where + " must be a JSON object");
    }
  }

  void allowOnly(const json& object, const std::string& where,
                 std::initializer_list<std::string_view> keys) const {
    for (const auto& item : object.items()) {
      if (std::find(keys.begin(), keys.end(), item.key()) == keys.end()) {
        fail("unknown key \"" + item.key() + "\" in " + where);
      }
    }
  }

  const json& member(const json& object, const std::string& key, const std::string& where) const {
    const auto found = object.find(key);
    if (found == object.end()) {
      fail("missing key \"" + key + "\" in " + where);
    }
    return *found;
  }

  std::string text(const json& object, const std::string& key, const std::string& where) const {
    const json& value = member(object, key, where);
    if (!value.is_string() || value.get<std::string>().empty()) {
      fail("\"" + key + "\" in " + where + " must be a non-empty string");
    }
    return value.get<std::string>();
  }

  unsigned int positiveNumber(const json& object, const std::string& key,
                              const std::string& where) const {
    const json& value = member(object, key, where);
    if (!value.is_number_unsigned() || value.get<std::uint64_t>() == 0 ||
        value.get<std::uint64_t>() > 65535) {
      fail("\"" + key + "\" in " + where + " must be a whole number from 1 to 65535");
    }
    return value.get<unsigned int>();
  }

  std::filesystem::path existingFile(const json& object, const std::string& key,
                                     const std::string& where) const {
    const std::filesystem::path path = folder / text(object, key, where);
    if (!std::filesystem::is_regular_file(path)) {
      fail("the file " + path.string() + " named by \"" + key + "\" in " + where +
           " does not exist");
    }
    return path;
  }

  std::vector<NetworkConfiguration> networks(const json& list) const {
    if (!list.is_array() || list.empty()) {
      fail("\"networks\" must be a non-empty list");
    }
    std::vector<NetworkConfiguration> result;
    for (std::size_t position = 0; position < list.size(); ++position) {
      result.push_back(network(list[position], "network " + std::to_string(position + 1)));
      const std::string& name = result.back().name;
      // The factory keys its networks by name, so a second one would be dropped unseen.
      if (std::count_if(result.begin(), result.end(), [&name](const NetworkConfiguration& other) {
            return other.name == name;
          }) > 1) {
        fail("two networks are named \"" + name + "\"");
      }
    }
    return result;
  }

  NetworkConfiguration network(const json& object, const std::string& where) const {
    requireObject(object, where);
    allowOnly(object, where,
              {"name", "engine", "description", "weights", "inputWidth", "inputHeight",
               "layerUsedByTagger", "inferencePrecision"});
    NetworkConfiguration network;
    network.name = text(object, "name", where);
    network.engine = text(object, "engine", where);
    network.descriptionFile = existingFile(object, "description", where);
    network.weightsFile = existingFile(object, "weights", where);
    network.inputWidth = positiveNumber(object, "inputWidth", where);
    network.inputHeight = positiveNumber(object, "inputHeight", where);
    network.layerUsedByTagger = text(object, "layerUsedByTagger", where);
    if (object.contains("inferencePrecision")) {
      network.inferencePrecision = text(object, "inferencePrecision", where);
    }
    return network;
  }

  // Configurations written before the face networks name "faceCascade" and no "faceDetector":
  // without the choice, those keep the Haar cascade, and every other configuration gets the
  // neural detector, the default.
  static std::string impliedFaceDetector(const json& document) {
    const bool namesNeuralKeys = document.contains("faceDetectionNetwork") ||
                                 document.contains("faceLandmarkNetwork") ||
                                 document.contains("eyeNetwork") || document.contains("eyesClosed");
    return document.contains("faceCascade") && !namesNeuralKeys ? "haar" : "neural";
  }

  void readFaceDetector(const json& document, HostConfiguration& configuration) const {
    const std::string kind = document.contains("faceDetector")
                                 ? text(document, "faceDetector", "the configuration")
                                 : impliedFaceDetector(document);
    if (kind == "haar") {
      configuration.faceDetector = FaceDetectorKind::HAAR;
      configuration.faceCascadeFile = existingFile(document, "faceCascade", "the configuration");
    } else if (kind == "neural") {
      configuration.faceDetector = FaceDetectorKind::NEURAL;
      // The neural detector reads no cascade, but a key that names a file must name one: a
      // missing cascade is a fault waiting for the day the detector is switched.
      if (document.contains("faceCascade")) {
        existingFile(document, "faceCascade", "the configuration");
      }
      configuration.faceDetectionNetwork = networkFiles(document, "faceDetectionNetwork");
      configuration.faceLandmarkNetwork = networkFiles(document, "faceLandmarkNetwork");
      if (document.contains("eyeNetwork")) {
        configuration.eyeNetwork = networkFiles(document, "eyeNetwork");
      }
      configuration.eyesClosed = eyesClosedBand(document);
    } else {
      fail("\"faceDetector\" must be \"neural\" or \"haar\"");
    }
  }

  NetworkFiles networkFiles(const json& document, const std::string& key) const {
    const json& object = member(document, key, "the configuration");
    const std::string where = "\"" + key + "\"";
    requireObject(object, where);
    allowOnly(object, where, {"description", "weights"});
    return {existingFile(object, "description", where), existingFile(object, "weights", where)};
  }

  EyesClosedBand eyesClosedBand(const json& document) const {
    const json& object = member(document, "eyesClosed", "the configuration");
    const std::string where = "\"eyesClosed\"";
    requireObject(object, where);
    allowOnly(object, where, {"threshold", "tagIndex"});
    const json& threshold = member(object, "threshold", where);
    if (!threshold.is_number() || !(threshold.get<float>() > 0.0F)) {
      fail("\"threshold\" in " + where + " must be a number above 0");
    }
    return {threshold.get<float>(), tagIndex(object, where)};
  }

  unsigned int tagIndex(const json& object, const std::string& where) const {
    const json& value = member(object, "tagIndex", where);
    if (!value.is_number_unsigned() ||
        value.get<std::uint64_t>() > std::numeric_limits<std::int32_t>::max()) {
      fail("\"tagIndex\" in " + where + " must be a tag index, a whole number of at least 0");
    }
    return value.get<unsigned int>();
  }

  QualityBand band(const json& document, const std::string& key) const {
    const json& object = member(document, key, "the configuration");
    const std::string where = "\"" + key + "\"";
    requireObject(object, where);
    allowOnly(object, where, {"threshold", "tagIndex"});
    return {threshold(object, where), tagIndex(object, where)};
  }

  DetailNetworkConfiguration detailNetwork(const json& object) const {
    const std::string where = "\"detailNetwork\"";
    requireObject(object, where);
    allowOnly(object, where, {"description", "weights", "share"});
    const json& share = member(object, "share", where);
    if (!share.is_number() || !(share.get<double>() > 0.0 && share.get<double>() <= 1.0)) {
      fail("\"share\" in " + where + " must be a number above 0 and at most 1");
    }
    return {{existingFile(object, "description", where), existingFile(object, "weights", where)},
            share.get<float>()};
  }

  float threshold(const json& object, const std::string& where) const {
    const json& value = member(object, "threshold", where);
    if (!value.is_number()) {
      fail("\"threshold\" in " + where + " must be a number");
    }
    return value.get<float>();
  }

  CauseConfiguration causes(const json& object) const {
    requireObject(object, "\"causes\"");
    allowOnly(object, "\"causes\"", {"layer", "tags"});
    CauseConfiguration configuration;
    configuration.layer = text(object, "layer", "\"causes\"");
    const json& tags = member(object, "tags", "\"causes\"");
    if (!tags.is_array() || tags.empty()) {
      fail("\"tags\" in \"causes\" must be a non-empty list");
    }
    for (std::size_t position = 0; position < tags.size(); ++position) {
      const std::string where = "cause " + std::to_string(position + 1);
      requireObject(tags[position], where);
      allowOnly(tags[position], where, {"name", "threshold", "tagIndex"});
      CauseTag tag{text(tags[position], "name", where), threshold(tags[position], where),
                   tagIndex(tags[position], where)};
      // The tag's score divides by one minus the threshold.
      if (!(tag.threshold > 0.0F && tag.threshold < 1.0F)) {
        fail("the threshold of " + where + " must lie between 0 and 1");
      }
      for (const CauseTag& other : configuration.tags) {
        if (other.name == tag.name) {
          fail("two causes are named \"" + tag.name + "\"");
        }
      }
      configuration.tags.push_back(std::move(tag));
    }
    return configuration;
  }

  // Ascending thresholds inside (0, 1); a reject band, when there is one, below the first.
  StarRatingBands starRatings(const json& object) const {
    const std::string where = "\"starRatings\"";
    requireObject(object, where);
    allowOnly(object, where, {"thresholds", "rejectBelow"});
    StarRatingBands bands;
    const json& thresholds = member(object, "thresholds", where);
    const bool fourNumbers = thresholds.is_array() &&
                             thresholds.size() == bands.thresholds.size() &&
                             std::all_of(thresholds.begin(), thresholds.end(),
                                         [](const json& value) { return value.is_number(); });
    if (!fourNumbers) {
      fail("\"thresholds\" in " + where + " must be a list of four numbers");
    }
    float previous = 0.0F;
    for (std::size_t index = 0; index < bands.thresholds.size(); ++index) {
      bands.thresholds[index] = thresholds[index].get<float>();
      if (!(bands.thresholds[index] > previous && bands.thresholds[index] < 1.0F)) {
        fail("\"thresholds\" in " + where + " must rise strictly between 0 and 1");
      }
      previous = bands.thresholds[index];
    }
    if (object.contains("rejectBelow")) {
      const json& reject = object.at("rejectBelow");
      if (!reject.is_number() || !(reject.get<float>() > 0.0F) ||
          reject.get<float>() > bands.thresholds.front()) {
        fail("\"rejectBelow\" in " + where +
             " must be a number above 0 and at most the first threshold");
      }
      bands.rejectBelow = reject.get<float>();
    }
    return bands;
  }

  void checkNetworkNamed(const HostConfiguration& configuration, const std::string& name,
                         const std::string& key) const {
    const bool known =
        std::any_of(configuration.networks.begin(), configuration.networks.end(),
                    [&name](const NetworkConfiguration& network) { return network.name == name; });
    if (!known) {
      fail("\"" + key + "\" names the network \"" + name + "\", which \"networks\" lacks");
    }
  }

  // The scores of the two bands divide by the low threshold and by one minus the high one.
  void checkThresholds(const HostConfiguration& configuration) const {
    const float low = configuration.lowQuality.threshold;
    const float high = configuration.highQuality.threshold;
    if (!(low > 0.0F && low <= high && high < 1.0F)) {
      fail("the thresholds must satisfy 0 < lowQuality <= highQuality < 1");
    }
  }

  // The tagger feeds the landscape network its input's longer side as the width, and the
  // portrait network the same input turned; other sizes would fail every image.
  void checkNetworkInputs(const HostConfiguration& configuration) const {
    const NetworkConfiguration& landscape =
        networkNamed(configuration, configuration.landscapeNetwork);
    const NetworkConfiguration& portrait =
        networkNamed(configuration, configuration.portraitNetwork);
    const auto size = [](const NetworkConfiguration& network) {
      return "\"inputWidth\" " + std::to_string(network.inputWidth) + " and \"inputHeight\" " +
             std::to_string(network.inputHeight);
    };
    if (landscape.inputWidth < landscape.inputHeight) {
      fail("the landscape network \"" + landscape.name +
           "\" must be at least as wide as high, not " + size(landscape));
    }
    if (portrait.inputWidth != landscape.inputHeight ||
        portrait.inputHeight != landscape.inputWidth) {
      fail("the portrait network \"" + portrait.name +
           "\" must take the landscape network's input turned, \"inputWidth\" " +
           std::to_string(landscape.inputHeight) + " and \"inputHeight\" " +
           std::to_string(landscape.inputWidth) + ", not " + size(portrait));
    }
  }

  // The tagger takes exactly one region of the entire-image segmenter; faces of a segmenter of
  // the same name would be counted as such regions.
  void checkSegmenterNames(const HostConfiguration& configuration) const {
    if (configuration.entireImageSegmenter == configuration.faceSegmenter) {
      fail(
          "\"entireImageSegmenter\" and \"faceSegmenter\" must name different segmenters, not "
          "both \"" +
          configuration.faceSegmenter + "\"");
    }
  }

  std::filesystem::path file;
  std::filesystem::path folder;
};

}  // namespace

const NetworkConfiguration& networkNamed(const HostConfiguration& configuration,
                                         const std::string& name) {
  const auto network = std::find_if(
      configuration.networks.begin(), configuration.networks.end(),
      [&name](const NetworkConfiguration& candidate) { return candidate.name == name; });
  if (network == configuration.networks.end()) {
    throw std::out_of_range("no network is named \"" + name + "\"");
  }
  return *network;
}

HostConfiguration readHostConfiguration(const std::filesystem::path& file) {
  return ConfigurationReader(file).read();
}

}  // namespace vyr::host
