/*
 * Turns a JSON host configuration into a checked HostConfiguration. The reader first copies the
 * sections into the result, checking each value's type and range as it goes, and then runs the
 * checks that compare one section with another. Those later checks rely on the order: the
 * landscape and portrait names are matched against the network list before anything looks the
 * networks up. A fault found by the reader ends the reading with a ConfigurationError, so a caller
 * gets either a complete configuration or none. The lookup by name at the end serves the reader's
 * own checks as well as callers.
 */
#include "HostConfiguration.hpp"

#include <algorithm>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "CauseList.hpp"
#include "ConfigurationFileReader.hpp"

namespace vyr::host {

namespace {

using nlohmann::json;

// Holds no state beyond the file's path and folder in the base class. The section readers return
// their values, while readFaceDetector fills in the configuration it is given and the check
// methods only look at it.
class ConfigurationReader : public ConfigurationFileReader {
 public:
  using ConfigurationFileReader::ConfigurationFileReader;

  // Reading stops at the first fault, so the order of the calls also decides which of several
  // faults is reported.
  HostConfiguration read() const {
    const json document = parse();
    requireObject(document, "the configuration");
    // Every key read further down must be listed here too. Refusing the others means that a
    // misspelt optional key is reported instead of quietly leaving its default in force.
    allowOnly(document, "the configuration",
              {"networks", "landscapeNetwork", "portraitNetwork", "tagDefinitions",
               "entireImageSegmenter", "faceSegmenter", "faceDetector", "faceCascade",
               "faceDetectionNetwork", "faceLandmarkNetwork", "eyeNetwork", "eyesClosed",
               "lowQuality", "highQuality", "causes", "starRatings", "detailNetwork"});
    HostConfiguration configuration;
    configuration.file = path();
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
    // Without this key the bands keep the defaults of StarRatingBands, 0.2, 0.4, 0.6 and 0.8, and
    // no score is rejected.
    if (document.contains("starRatings")) {
      configuration.starRatings = starRatings(document.at("starRatings"));
    }
    if (document.contains("detailNetwork")) {
      configuration.detailNetwork = detailNetwork(document.at("detailNetwork"));
    }
    // These two checks must come before the causes and the input sizes are dealt with: both look
    // the networks up with networkNamed, which would answer an unknown name with std::out_of_range
    // instead of a ConfigurationError naming the key.
    checkNetworkNamed(configuration, configuration.landscapeNetwork, "landscapeNetwork");
    checkNetworkNamed(configuration, configuration.portraitNetwork, "portraitNetwork");
    // A "causes" key replaces the networks' own lists entirely; they are then not read or compared
    // here. The lookup with [] on a const document is only valid for a key that exists, which
    // contains has just established.
    configuration.causes = document.contains("causes") ? causes(document["causes"])
                                                       : causesStatedByTheNetworks(configuration);
    checkThresholds(configuration);
    // Needs both the tagger's causes and the detail network in place, so it cannot move above
    // either assignment.
    checkDetailCauses(configuration);
    checkNetworkInputs(configuration);
    checkSegmenterNames(configuration);
    return configuration;
  }

 private:
  std::vector<NetworkConfiguration> networks(const json& list) const {
    if (!list.is_array() || list.empty()) {
      fail("\"networks\" must be a non-empty list");
    }
    std::vector<NetworkConfiguration> result;
    for (std::size_t position = 0; position < list.size(); ++position) {
      // Messages count from one, so the entry at position 0 is reported as "network 1".
      result.push_back(network(list[position], "network " + std::to_string(position + 1)));
      // The reference points into the vector and lasts only until the next push_back, which is why
      // it is taken afresh in each round. The entry just added counts itself, so only a count
      // above 1 means a duplicate.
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
    // When the key is absent the struct's own "f32" stands. A value that is given is only checked
    // to be a non-empty string here, not to be a known format.
    if (object.contains("inferencePrecision")) {
      network.inferencePrecision = text(object, "inferencePrecision", where);
    }
    return network;
  }

  // Configurations written before the face networks name "faceCascade" and no "faceDetector":
  // without the choice, those keep the Haar cascade, and every other configuration gets the
  // neural detector, the default.
  static std::string impliedFaceDetector(const json& document) {
    // Any one of the four neural keys is enough to rule out the cascade. A document with only
    // "faceCascade" gives "haar", one with "faceCascade" and "eyeNetwork" gives "neural", and so
    // does one with none of these keys.
    const bool namesNeuralKeys = document.contains("faceDetectionNetwork") ||
                                 document.contains("faceLandmarkNetwork") ||
                                 document.contains("eyeNetwork") || document.contains("eyesClosed");
    return document.contains("faceCascade") && !namesNeuralKeys ? "haar" : "neural";
  }

  // Fills the face fields of the configuration for one detector and leaves those of the other at
  // their defaults. Code that uses these fields must therefore look at faceDetector first.
  void readFaceDetector(const json& document, HostConfiguration& configuration) const {
    const std::string kind = document.contains("faceDetector")
                                 ? text(document, "faceDetector", "the configuration")
                                 : impliedFaceDetector(document);
    if (kind == "haar") {
      configuration.faceDetector = FaceDetectorKind::HAAR;
      // The neural keys may stand beside this one, but with the cascade chosen they are neither
      // read nor checked.
      configuration.faceCascadeFile = existingFile(document, "faceCascade", "the configuration");
    } else if (kind == "neural") {
      configuration.faceDetector = FaceDetectorKind::NEURAL;
      // The neural detector reads no cascade, but a key that names a file must name one: a
      // missing cascade is a fault waiting for the day the detector is switched.
      if (document.contains("faceCascade")) {
        // Called for its check alone; the path is dropped and faceCascadeFile stays empty.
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
    // Braces evaluate from left to right, so when both files are missing it is the description
    // that is reported.
    return {existingFile(object, "description", where), existingFile(object, "weights", where)};
  }

  EyesClosedBand eyesClosedBand(const json& document) const {
    const json& object = member(document, "eyesClosed", "the configuration");
    const std::string where = "\"eyesClosed\"";
    requireObject(object, where);
    allowOnly(object, where, {"threshold", "tagIndex"});
    const json& threshold = member(object, "threshold", where);
    // The value is compared after its conversion to float, so a number too small for a float, such
    // as 1e-50, becomes 0 and is refused. There is no upper limit at this point.
    if (!threshold.is_number() || !(threshold.get<float>() > 0.0F)) {
      fail("\"threshold\" in " + where + " must be a number above 0");
    }
    return {threshold.get<float>(), tagIndex(object, where)};
  }

  // Checks the shape of one band only. Whether its threshold fits between 0, 1 and the other band
  // is left to checkThresholds, which needs both bands.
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
    allowOnly(object, where, {"description", "weights", "share", "windows", "outOfFocus"});
    const json& share = member(object, "share", where);
    // Compared as a double, before the value is narrowed: 1.00000001 is refused here, while as a
    // float it would have been rounded to 1 and passed.
    if (!share.is_number() || !(share.get<double>() >= 0.0 && share.get<double>() <= 1.0)) {
      fail("\"share\" in " + where + " must be a number from 0 to 1");
    }
    DetailNetworkConfiguration detail;
    detail.files = {existingFile(object, "description", where),
                    existingFile(object, "weights", where)};
    detail.share = share.get<float>();
    if (object.contains("windows")) {
      const json& windows = object.at("windows");
      // The type test comes first because only an unsigned number may be compared this way: -1,
      // 2.5 and "3" all stop there. The comparison uses 64 bits since a value such as 4294967297
      // would shrink to 1 in a 32-bit unsigned int and look valid.
      if (!windows.is_number_unsigned() || windows.get<std::uint64_t>() == 0 ||
          windows.get<std::uint64_t>() > MAXIMUM_DETAIL_WINDOWS) {
        fail("\"windows\" in " + where + " must be a whole number from 1 to " +
             std::to_string(MAXIMUM_DETAIL_WINDOWS));
      }
      detail.windows = windows.get<unsigned int>();
    }
    // The tag index sits in an object of its own, so messages about it name both levels, as in
    // "outOfFocus" in "detailNetwork".
    if (object.contains("outOfFocus")) {
      const std::string tag = "\"outOfFocus\" in " + where;
      requireObject(object.at("outOfFocus"), tag);
      allowOnly(object.at("outOfFocus"), tag, {"tagIndex"});
      detail.outOfFocusTagIndex = tagIndex(object.at("outOfFocus"), tag);
    }
    // The list is found through the description's path, so that file must have been read already.
    // Unlike the tagger's lists, this one may hold thresholds of 1 and above, which switch a cause
    // off for the detail view.
    detail.causes = readCauseListOf(detail.files.descriptionFile, CauseThresholds::MAY_NEVER_FIRE);
    return detail;
  }

  // The detail view's causes add to the tagger's, one by one.
  void checkDetailCauses(const HostConfiguration& configuration) const {
    // A detail network that states no causes has nothing to line up with the tagger's. One that
    // does state them fails below if the tagger has none.
    if (!configuration.detailNetwork || !configuration.detailNetwork->causes) {
      return;
    }
    const CauseConfiguration& detail = *configuration.detailNetwork->causes;
    // Only names and their order count; the layer, the thresholds and the tag indices may differ.
    // The sizes must be compared before std::equal, which steps through the tagger's tags as far
    // as the detail list reaches and would run past the end of a shorter one.
    const bool sameNames =
        configuration.causes && configuration.causes->tags.size() == detail.tags.size() &&
        std::equal(detail.tags.begin(), detail.tags.end(), configuration.causes->tags.begin(),
                   [](const CauseTag& first, const CauseTag& second) {
                     return first.name == second.name;
                   });
    if (!sameNames) {
      fail("the detail network's causes (" + detail.listFile.string() +
           ") must be the tagger's causes, in their order");
    }
  }

  // The causes of a configuration written for a network without a cause list beside it.
  CauseConfiguration causes(const json& object) const {
    requireObject(object, "\"causes\"");
    allowOnly(object, "\"causes\"", {"layer", "tags"});
    // The last member, listFile, is left empty, which marks these causes as coming from the
    // configuration itself; CauseConfiguration::whereIs words its messages by that.
    return {text(object, "layer", "\"causes\""),
            causeTags(member(object, "tags", "\"causes\""), "tags", "\"causes\""),
            {}};
  }

  // Either of the tagger's networks may rate an image, and both give their causes to the same
  // tags, so two networks of different files must state the same causes.
  std::optional<CauseConfiguration> causesStatedByTheNetworks(
      const HostConfiguration& configuration) const {
    const auto& landscape = networkNamed(configuration, configuration.landscapeNetwork);
    const auto& portrait = networkNamed(configuration, configuration.portraitNetwork);
    std::optional<CauseConfiguration> causes = readCauseListOf(landscape.descriptionFile);
    // Two networks with the same description path share one list, so a second reading is skipped.
    // Otherwise the optionals are compared whole: a list beside only one of the networks is a
    // difference too, while the lists' own paths play no part in the comparison.
    if (portrait.descriptionFile != landscape.descriptionFile &&
        readCauseListOf(portrait.descriptionFile) != causes) {
      fail("the landscape network \"" + landscape.name + "\" and the portrait network \"" +
           portrait.name + "\" must state the same causes (" +
           causeListFileOf(landscape.descriptionFile).string() + ", " +
           causeListFileOf(portrait.descriptionFile).string() + ")");
    }
    return causes;
  }

  // Ascending thresholds inside (0, 1); a reject band, when there is one, below the first.
  StarRatingBands starRatings(const json& object) const {
    const std::string where = "\"starRatings\"";
    requireObject(object, where);
    allowOnly(object, where, {"thresholds", "rejectBelow"});
    StarRatingBands bands;
    const json& thresholds = member(object, "thresholds", where);
    // The size is tested against the array in StarRatingBands, so the loop below can index both
    // with the same number.
    const bool fourNumbers = thresholds.is_array() &&
                             thresholds.size() == bands.thresholds.size() &&
                             std::all_of(thresholds.begin(), thresholds.end(),
                                         [](const json& value) { return value.is_number(); });
    if (!fourNumbers) {
      fail("\"thresholds\" in " + where + " must be a list of four numbers");
    }
    // Starting from 0 makes the first threshold obey the same rule as the rest, that it lies above
    // its predecessor.
    float previous = 0.0F;
    for (std::size_t index = 0; index < bands.thresholds.size(); ++index) {
      bands.thresholds[index] = thresholds[index].get<float>();
      // With 0.2, 0.4, 0.4, 0.8 the third value fails, since 0.4 is not above 0.4. The values are
      // compared as the floats that are stored, so two that differ only beyond a float's precision
      // count as equal.
      if (!(bands.thresholds[index] > previous && bands.thresholds[index] < 1.0F)) {
        fail("\"thresholds\" in " + where + " must rise strictly between 0 and 1");
      }
      previous = bands.thresholds[index];
    }
    if (object.contains("rejectBelow")) {
      const json& reject = object.at("rejectBelow");
      // Read after the thresholds because it is measured against the first of them. It may equal
      // that threshold; every score below the first threshold is then rejected and none earns one
      // star.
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
    // The two thresholds may be equal, as with 0.5 and 0.5, but 0 and 1 themselves are excluded,
    // which keeps both divisors above zero.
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
    // A square input passes: 224 by 224 is accepted, and the portrait network must then be 224 by
    // 224 as well.
    if (landscape.inputWidth < landscape.inputHeight) {
      fail("the landscape network \"" + landscape.name +
           "\" must be at least as wide as high, not " + size(landscape));
    }
    // A landscape network of 640 by 480 calls for a portrait network of exactly 480 by 640; the
    // same proportions at another size are refused.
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
    // The names are compared exactly, so two that differ only in case count as different.
    if (configuration.entireImageSegmenter == configuration.faceSegmenter) {
      fail(
          "\"entireImageSegmenter\" and \"faceSegmenter\" must name different segmenters, not "
          "both \"" +
          configuration.faceSegmenter + "\"");
    }
  }
};

}  // namespace

// The empty listFile serves as the sign that the causes came from the configuration, so code that
// reads them from a list must set it for messages to point to the right file.
std::string CauseConfiguration::whereIs(const std::string& key) const {
  return listFile.empty() ? "\"causes\".\"" + key + "\""
                          : "\"" + key + "\" in " + listFile.string();
}

// The result refers into configuration.networks: it must not outlive the configuration, nor a
// change to that vector, and a temporary configuration must not be passed. The first match is
// returned, which is the only one in a configuration that was read, as duplicates are refused
// there.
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

// The reader and the parsed document end with this call; the result owns all its strings and
// paths.
HostConfiguration readHostConfiguration(const std::filesystem::path& file) {
  return ConfigurationReader(file).read();
}

}  // namespace vyr::host
