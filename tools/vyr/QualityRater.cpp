#include "QualityRater.hpp"

#include "FaceDetector.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace vyr::host {

namespace {

// The names under which the tagger registers itself and looks up its two networks.
constexpr const char* TAGGER_NAME = "ImageQualityTagger";
constexpr const char* LANDSCAPE_TASK = "IMAGE_QUALITY_H";
constexpr const char* PORTRAIT_TASK = "IMAGE_QUALITY_V";

algorithms::misc::NeuralNetworkParameters networkParameters(const NetworkConfiguration& network) {
  using algorithms::misc::ColorSpace;
  using algorithms::misc::ResizeMethod;
  namespace nni = algorithms::neural_net_interface;
  nni::InferenceEngine engine{};
  nni::InferencePrecision precision{};
  try {
    engine = nni::inferenceEngineFromString(network.engine);
    precision = nni::inferencePrecisionFromString(network.inferencePrecision);
  } catch (const std::invalid_argument& error) {
    throw ConfigurationError("network \"" + network.name + "\": " + error.what());
  }
  // The tagger asks for its input as a high-quality cover in BGR; the record says the same.
  algorithms::misc::NeuralNetworkParameters::Fields fields(
      engine, network.descriptionFile.string(), network.weightsFile.string(),
      ResizeMethod::HIGH_QUALITY_COVER, ColorSpace::BGR);
  fields.imageWidth = network.inputWidth;
  fields.imageHeight = network.inputHeight;
  fields.layerUsedByTagger = network.layerUsedByTagger;
  fields.inferencePrecision = precision;
  return algorithms::misc::NeuralNetworkParameters(fields);
}

// How much larger than a network's input a reduced image stays, so that the cover resize
// still averages at least 2 x 2 pixels into each input pixel, as it does from a full-size
// photograph; with 1.5 scores moved by up to 0.02, with 2 by at most 0.003.
constexpr double RESIZE_MARGIN = 2.0;

// The network sees a window of its input's shape cut from the middle of the cover resize; beyond
// this ratio of the longer to the shorter side the window shows less than a tenth of the image,
// and the cover of a sliver would take memory without bound.
constexpr double MAXIMUM_ASPECT_RATIO = 16.0;

void checkAspectRatio(const cv::Mat& image) {
  const int longer = std::max(image.cols, image.rows);
  const int shorter = std::min(image.cols, image.rows);
  const double ratio = static_cast<double>(longer) / shorter;
  if (!(ratio <= MAXIMUM_ASPECT_RATIO)) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "has an aspect ratio of %.1f:1 (%d x %d), beyond the %.0f:1 that can be rated",
                  ratio, image.cols, image.rows, MAXIMUM_ASPECT_RATIO);
    throw std::runtime_error(text);
  }
}

// The value as written in the error: NaN and infinities by name, numbers as the network gave them.
std::string describe(float value) {
  char text[64];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
  return text;
}

}  // namespace

QualityRater::QualityRater(const HostConfiguration& configuration,
                           const std::filesystem::path& libraryFile)
    : configuration(configuration),
      library(libraryFile),
      entireImageSegmenter(configuration.entireImageSegmenter) {
  // Every file the configuration names is loaded here, before any image, so that a fault in
  // one stops the run naming the file and its key instead of failing every image.
  checkFaceCascade();
  loadQualityTags();
  createTagger();
  configureNetworkFactory();
  loadNetworks();
  checkTaggerLayers();
  setUpTagger();
}

QualityRater::~QualityRater() = default;

void QualityRater::fail(const std::string& message) const {
  throw ConfigurationError(configuration.file.string() + ": " + message);
}

void QualityRater::checkFaceCascade() const {
  try {
    const FaceDetector detector(configuration.faceCascadeFile.string());
  } catch (const std::exception&) {
    fail("the file " + configuration.faceCascadeFile.string() +
         " named by \"faceCascade\" is not a face cascade that can be loaded");
  }
}

void QualityRater::createTagger() {
  library.getRegistrationFunction()(typeMap);
  auto& factories = typeMap.get<plugin::TaggerFactories>();
  const auto factory = factories.find(TAGGER_NAME);
  if (factory == factories.end() || !factory->second.isSet()) {
    throw ConfigurationError(std::string("the library registers no tagger \"") + TAGGER_NAME +
                             "\"");
  }
  tagger.reset(factory->second.create());
}

void QualityRater::configureNetworkFactory() {
  std::map<std::string, algorithms::misc::NeuralNetworkParameters> parameters;
  std::set<std::string> names;
  for (const NetworkConfiguration& network : configuration.networks) {
    try {
      parameters.emplace(network.name, networkParameters(network));
    } catch (const ConfigurationError& error) {
      fail(error.what());
    }
    names.insert(network.name);
  }
  networkFactory.setParameterMap(parameters);
  networkFactory.setTasksMap({{{TAGGER_NAME, LANDSCAPE_TASK}, configuration.landscapeNetwork},
                              {{TAGGER_NAME, PORTRAIT_TASK}, configuration.portraitNetwork}});
  networkFactory.setAssignmentMap({{TAGGER_NAME, names}});
  networkFactory.setLibsPath(VYR_ENGINE_LIBRARY_FOLDER);
}

// The engine's own message names neither the network nor the configuration's keys.
void QualityRater::loadNetworks() {
  for (const std::string& name : {configuration.landscapeNetwork, configuration.portraitNetwork}) {
    try {
      networkFactory.getNeuralNet(name, true);
    } catch (const std::exception& error) {
      const NetworkConfiguration& network = *std::find_if(
          configuration.networks.begin(), configuration.networks.end(),
          [&name](const NetworkConfiguration& candidate) { return candidate.name == name; });
      fail("the network \"" + name + "\" (\"description\" " + network.descriptionFile.string() +
           ", \"weights\" " + network.weightsFile.string() + ", \"inputWidth\" " +
           std::to_string(network.inputWidth) + ", \"inputHeight\" " +
           std::to_string(network.inputHeight) + ") cannot be loaded: " + error.what());
    }
  }
}

void QualityRater::setUpTagger() {
  try {
    tagger->setNeuralNetFactory(&networkFactory);
    tagger->setPluginParameters({{TAGGER_NAME,
                                  {{"ENTIRE_IMAGE_SEGMENTER", configuration.entireImageSegmenter},
                                   {"FACE_SEGMENTER", configuration.faceSegmenter},
                                   {"LABELS", configuration.tagDefinitionFile.string()}}}});
    tagger->loadResources();
  } catch (const std::exception& error) {
    throw ConfigurationError(std::string("the tagger cannot be set up: ") + error.what());
  }
}

// A layer the network lacks, or one without a value, would otherwise fail every image, one
// error line at a time.
void QualityRater::checkTaggerLayers() {
  for (const std::string& name : {configuration.landscapeNetwork, configuration.portraitNetwork}) {
    const std::string& layer =
        networkFactory.getNeuralNetworkParameters(name).getLayerUsedByTagger();
    const auto& network = networkFactory.getNeuralNet(name, false);
    const std::vector<std::string> outputs = network->getOutputNames();
    if (std::find(outputs.begin(), outputs.end(), layer) == outputs.end()) {
      fail("the network \"" + name + "\" has no output layer \"" + layer +
           "\" (\"layerUsedByTagger\")");
    }
    const algorithms::neural_net_interface::Shape shape =
        network->predictShapes(network->getInputShape(), {layer}, boost::none).at(layer);
    if (static_cast<std::uint64_t>(shape.getBatchSize()) * shape.getWidth() * shape.getHeight() *
            shape.getChannels() ==
        0) {
      fail("the output layer \"" + layer + "\" of the network \"" + name +
           "\" has no value to rate with");
    }
  }
}

void QualityRater::loadQualityTags() {
  const std::string where = "the tag definition file " + configuration.tagDefinitionFile.string() +
                            " named by \"tagDefinitions\"";
  try {
    qualityTags = algorithms::utility::loadTagsFromXml(configuration.tagDefinitionFile.string());
  } catch (const std::out_of_range& error) {
    // The standard conversions of an index say no more than "stoi".
    fail(where + " has an index or softmax-group that is not a whole number of 32 bits (" +
         error.what() + ")");
  } catch (const std::exception& error) {
    fail(where + " cannot be read: " + error.what());
  }
  // The tagger rates node 0; the bands add their own nodes.
  if (!qualityTags.hasId(0)) {
    fail(where + " has no tag 0, the tag the tagger rates");
  }
  for (const QualityBand* band : {&configuration.lowQuality, &configuration.highQuality}) {
    if (!qualityTags.hasId(static_cast<int>(band->tagIndex))) {
      fail(where + " has no tag " + std::to_string(band->tagIndex) + " (\"" +
           (band == &configuration.lowQuality ? "lowQuality" : "highQuality") + "\".\"tagIndex\")");
    }
  }
}

Rating QualityRater::rate(const cv::Mat& image, FaceSegmenter& faceSegmenter) const {
  checkAspectRatio(image);
  algorithms::misc::ImageWrapper wrapper(image);
  entireImageSegmenter.segment(wrapper);
  Rating rating;
  rating.faceCount = faceSegmenter.segment(wrapper);
  const auto results = tagger->annotate(wrapper);
  if (results.size() != 1 || results.front().annotations.empty()) {
    throw std::runtime_error("the tagger gave no rating");
  }
  rating.tags = results.front().annotations;
  // The tagger reports the rated node first, with the network's raw score.
  rating.score = rating.tags.front().score;
  // The tagger passes on whatever the network answers; a rating is a value from 0 to 1.
  if (!(rating.score >= 0.0F && rating.score <= 1.0F)) {
    throw std::runtime_error("the network answered " + describe(rating.score) +
                             ", not a rating from 0 to 1");
  }
  std::vector<std::pair<unsigned int, float>> band;
  algorithms::utility::assignIndexFromBounds(
      rating.score, configuration.lowQuality.threshold, configuration.highQuality.threshold,
      configuration.lowQuality.tagIndex, configuration.highQuality.tagIndex, band);
  algorithms::utility::assignTags(band, qualityTags, rating.tags);
  return rating;
}

cv::Size QualityRater::leastImageSize() const {
  int longer = FaceDetector::REDUCED_LONGER_SIDE;
  int shorter = 0;
  for (const NetworkConfiguration& network : configuration.networks) {
    const auto sides = std::minmax(network.inputWidth, network.inputHeight);
    longer = std::max(longer, static_cast<int>(std::ceil(RESIZE_MARGIN * sides.second)));
    shorter = std::max(shorter, static_cast<int>(std::ceil(RESIZE_MARGIN * sides.first)));
  }
  return {longer, shorter};
}

}  // namespace vyr::host
