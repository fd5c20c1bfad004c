/*
 * Sets up a tagger from a plug-in library and rates images with it. Construction runs in a fixed
 * order: the library registers its factories and the tagger is created, the network factory learns
 * which network serves which task, the tagger loads its resources through that factory, and the
 * quality tags are read. Set-up failures caught or found here become ConfigurationError, so a bad
 * configuration shows before the first image. `rate` then segments the image, lets the tagger
 * annotate it and adds the host's own tag from the score.
 */
#include "QualityRater.hpp"

#include "FaceDetector.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

namespace vyr::host {

namespace {

// The names under which the tagger registers itself and looks up its two networks.
constexpr const char* TAGGER_NAME = "ImageQualityTagger";
constexpr const char* LANDSCAPE_TASK = "IMAGE_QUALITY_H";
constexpr const char* PORTRAIT_TASK = "IMAGE_QUALITY_V";

// Translates one configured network into the library's parameters. An engine or precision name the
// library does not know is reported with the network's name, since the library's own message
// cannot tell which entry was meant.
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

}  // namespace

QualityRater::QualityRater(const HostConfiguration& configuration,
                           const std::filesystem::path& libraryFile)
    : configuration(configuration),
      library(libraryFile),
      entireImageSegmenter(configuration.entireImageSegmenter) {
  createTagger();
  configureNetworkFactory();
  setUpTagger();
  loadQualityTags();
}

// Members are destroyed in reverse order of declaration: the tagger first, then the network
// factory it points to, then the type map, and after them the library that holds the plug-in's
// code.
QualityRater::~QualityRater() = default;

void QualityRater::createTagger() {
  library.getRegistrationFunction()(typeMap);
  auto& factories = typeMap.get<plugin::TaggerFactories>();
  const auto factory = factories.find(TAGGER_NAME);
  // The entry can exist without a factory set in it, so both are checked before `create` is
  // called.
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
    // `emplace` keeps the first of two networks with the same name.
    parameters.emplace(network.name, networkParameters(network));
    names.insert(network.name);
  }
  networkFactory.setParameterMap(parameters);
  // Each task is keyed by tagger and task name and leads to the name of a configured network,
  // which has to be among the keys of the parameter map above.
  networkFactory.setTasksMap({{{TAGGER_NAME, LANDSCAPE_TASK}, configuration.landscapeNetwork},
                              {{TAGGER_NAME, PORTRAIT_TASK}, configuration.portraitNetwork}});
  networkFactory.setAssignmentMap({{TAGGER_NAME, names}});
  networkFactory.setLibsPath(VYR_ENGINE_LIBRARY_FOLDER);
}

void QualityRater::setUpTagger() {
  try {
    // The tagger keeps this pointer to a member, so the rater must stay where it was built. The
    // factory and the parameters have to be in place before `loadResources` uses them.
    tagger->setNeuralNetFactory(&networkFactory);
    tagger->setPluginParameters({{TAGGER_NAME,
                                  {{"ENTIRE_IMAGE_SEGMENTER", configuration.entireImageSegmenter},
                                   {"FACE_SEGMENTER", configuration.faceSegmenter},
                                   {"LABELS", configuration.tagDefinitionFile.string()}}}});
    tagger->loadResources();
  } catch (const std::exception& error) {
    throw ConfigurationError(std::string("the tagger cannot be set up: ") + error.what());
  }
  // Called outside the try block, so that its error keeps its own wording.
  checkTaggerLayers();
}

// A layer the network lacks would otherwise fail every image, one error line at a time.
void QualityRater::checkTaggerLayers() {
  for (const std::string& name : {configuration.landscapeNetwork, configuration.portraitNetwork}) {
    const std::string& layer =
        networkFactory.getNeuralNetworkParameters(name).getLayerUsedByTagger();
    const std::vector<std::string> outputs =
        networkFactory.getNeuralNet(name, false)->getOutputNames();
    if (std::find(outputs.begin(), outputs.end(), layer) == outputs.end()) {
      throw ConfigurationError("the network \"" + name + "\" has no output layer \"" + layer +
                               "\"");
    }
  }
}

// Reads the same definition file the tagger was given as LABELS, for the host's own low and high
// quality tags. Both bands' tags are looked up now, so that `rate` can rely on them.
void QualityRater::loadQualityTags() {
  try {
    qualityTags = algorithms::utility::loadTagsFromXml(configuration.tagDefinitionFile.string());
  } catch (const std::exception& error) {
    throw ConfigurationError(std::string("the tag definitions cannot be read: ") + error.what());
  }
  for (const QualityBand* band : {&configuration.lowQuality, &configuration.highQuality}) {
    if (!qualityTags.hasId(static_cast<int>(band->tagIndex))) {
      throw ConfigurationError("the tag definition file " +
                               configuration.tagDefinitionFile.string() + " has no tag " +
                               std::to_string(band->tagIndex));
    }
  }
}

Rating QualityRater::rate(const cv::Mat& image, FaceSegmenter& faceSegmenter) const {
  algorithms::misc::ImageWrapper wrapper(image);
  // Both segmenters work on the wrapper before the tagger sees it, because the tagger is set up
  // with their names and looks for what they added.
  entireImageSegmenter.segment(wrapper);
  Rating rating;
  rating.faceCount = faceSegmenter.segment(wrapper);
  const auto results = tagger->annotate(wrapper);
  // One tagger must give one result with at least one annotation; the calls of `front` below
  // depend on it.
  if (results.size() != 1 || results.front().annotations.empty()) {
    throw std::runtime_error("the tagger gave no rating");
  }
  rating.tags = results.front().annotations;
  // The tagger reports the rated node first, with the network's raw score.
  rating.score = rating.tags.front().score;
  // Stays empty for a score between the two thresholds, and the rating then keeps the tagger's
  // tags alone. With thresholds of 0.3 and 0.7, a score of 0.5 adds nothing and 0.9 adds the high
  // quality tag.
  std::vector<std::pair<unsigned int, float>> band;
  algorithms::utility::assignIndexFromBounds(
      rating.score, configuration.lowQuality.threshold, configuration.highQuality.threshold,
      configuration.lowQuality.tagIndex, configuration.highQuality.tagIndex, band);
  algorithms::utility::assignTags(band, qualityTags, rating.tags);
  return rating;
}

// Takes the largest need for each side over all networks, starting the longer side at the face
// detector's size. Sides are compared as longer and shorter, so a network and its transposed twin
// ask for the same. An input of 320 x 224 asks for at least 640 x 448; rounding up keeps the
// margin whole when a product is not an integer.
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
