// The set-up steps of QualityRater, from the configuration to a tagger ready to rate.
#include "QualityRater.hpp"

#include "faces/HaarFaceDetection.hpp"
#include "faces/NeuralFaceDetector.hpp"
#include "loading/OptionalModule.hpp"
#include "rating/networks/DeferredNetwork.hpp"
#include "rating/networks/HostNetworks.hpp"
#include "rating/networks/NetworkParameters.hpp"
#include "rating/networks/QualityCauses.hpp"

#include <malloc.h>

#include <vyr/algorithms/neural_net_interface/Factory.hpp>
#include <vyr/algorithms/neural_net_interface/Types.hpp>
#include <vyr/algorithms/tagging/TaggerImageQuality.hpp>
#include <vyr/algorithms/utility/XmlAnnotationsParser.hpp>
#include <vyr/plugin/Registration.hpp>

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vyr::host {

namespace {

using namespace algorithms::tagging::image_quality;

// Whether the portrait network is the landscape network's own files and layer (its input is the
// landscape input turned in every configuration): then the compiled landscape network answers
// for its layers, and it can wait for the first portrait image, which a library of landscape
// photographs never brings.
bool portraitIsTurnedLandscape(const HostConfiguration& configuration) {
  if (configuration.portraitNetwork == configuration.landscapeNetwork) {
    return false;
  }
  const NetworkConfiguration& landscape =
      networkNamed(configuration, configuration.landscapeNetwork);
  const NetworkConfiguration& portrait = networkNamed(configuration, configuration.portraitNetwork);
  return portrait.engine == landscape.engine &&
         portrait.descriptionFile == landscape.descriptionFile &&
         portrait.weightsFile == landscape.weightsFile &&
         portrait.layerUsedByTagger == landscape.layerUsedByTagger &&
         portrait.inferencePrecision == landscape.inferencePrecision;
}

}  // namespace

QualityRater::QualityRater(const HostConfiguration& configuration,
                           const std::filesystem::path& libraryFile, const RaterOptions& options)
    : configuration(configuration),
      options(options),
      portraitDeferred(portraitIsTurnedLandscape(configuration)),
      library(libraryFile),
      entireImageSegmenter(configuration.entireImageSegmenter) {
  // Every file the configuration names is loaded here, before any image, so that a fault in
  // one stops the run naming the file and its key instead of failing every image.
  checkFaceCascade();
  loadQualityTags();
  createTagger();
  configureNetworkFactory();
  createNetworks();
  checkTaggerLayers();
  readCausesWithTheScore();
  setUpTagger();
  // The compilations leave their working memory freed in the allocator's per-thread arenas,
  // where the rating would not reuse it; handed back, it is not part of the run's peak (7 MB of
  // a one-image run's 156).
  malloc_trim(0);
}

QualityRater::~QualityRater() = default;

void QualityRater::fail(const std::string& message) const {
  throw ConfigurationError(configuration.file.string() + ": " + message);
}

void QualityRater::checkFaceCascade() const {
  if (configuration.faceDetector != FaceDetectorKind::HAAR) {
    return;
  }
  try {
    loadHaarFaceDetector(configuration.faceCascadeFile.string());
  } catch (const ModuleError& error) {
    fail(error.what());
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

void QualityRater::addHostNetwork(
    std::map<std::string, algorithms::misc::NeuralNetworkParameters>& parameters,
    const std::string& name, const NetworkFiles& files) const {
  if (!parameters
           .emplace(name, hostNetworkParameters(files, options.concurrentRatings,
                                                options.modelCacheFolder))
           .second) {
    fail("the network name \"" + name + "\" is the host's own");
  }
}

void QualityRater::configureNetworkFactory() {
  std::map<std::string, algorithms::misc::NeuralNetworkParameters> parameters;
  std::set<std::string> names;
  for (const NetworkConfiguration& network : configuration.networks) {
    try {
      parameters.emplace(network.name, taggerNetworkParameters(network, options.concurrentRatings,
                                                               options.modelCacheFolder));
    } catch (const ConfigurationError& error) {
      fail(error.what());
    }
    names.insert(network.name);
  }
  // The host's own networks, under names that the configuration's networks may not take.
  for (const RunNetwork& network : hostNetworksRun(configuration, options.reportFaces)) {
    addHostNetwork(parameters, network.network->key, network.files);
  }
  networkFactory.setParameterMap(parameters);
  networkFactory.setTasksMap(
      {{{TAGGER_NAME, NN_TASK_IQA_REGRESSOR_H}, configuration.landscapeNetwork},
       {{TAGGER_NAME, NN_TASK_IQA_REGRESSOR_V}, configuration.portraitNetwork}});
  networkFactory.setAssignmentMap({{TAGGER_NAME, names}});
  networkFactory.setLibsPath(options.engineLibraryFolder.string());
}

// Every network is compiled at once, on a thread of its own, before the tagger asks for its
// two: the compilations are most of the start-up.
void QualityRater::createNetworks() {
  std::vector<std::string> names;
  for (const NetworkConfiguration& network : configuration.networks) {
    if (!(portraitDeferred && network.name == configuration.portraitNetwork)) {
      names.push_back(network.name);
    }
  }
  for (const RunNetwork& network : hostNetworksRun(configuration, options.reportFaces)) {
    names.emplace_back(network.network->key);
  }
  try {
    networkFactory.makeNeuralNets(names, static_cast<std::uint32_t>(names.size()),
                                  algorithms::misc::NeuralNetFactory::DEFAULT_LIBS_PATH);
  } catch (const std::exception& error) {
    // The failure does not say which network failed: the rating networks are tried again one
    // by one, so that the message names the one that fails and its keys; otherwise it was one
    // of the others (the face networks, or a network no task uses).
    loadRatingNetworks();
    fail(std::string("the networks cannot be loaded: ") + error.what());
  }
  const auto input =
      networkFactory.getNeuralNet(configuration.landscapeNetwork, false)->getInputShape();
  landscapeInput = {static_cast<int>(input.getWidth()), static_cast<int>(input.getHeight())};
  if (portraitDeferred) {
    deferPortraitNetwork();
  }
  if (configuration.detailNetwork) {
    loadDetailNetwork();
  }
  if (configuration.faceDetector == FaceDetectorKind::NEURAL && options.reportFaces) {
    try {
      faceDetectionNetwork = networkFactory.getNeuralNet(FACE_DETECTION_NETWORK, false);
      // Checked here rather than on the first image.
      NeuralFaceDetector check(faceDetectionNetwork);
      eyeMeter = std::make_unique<EyeOpennessMeter>(
          networkFactory.getNeuralNet(FACE_LANDMARK_NETWORK, false),
          measuresEyesWithTheEyeNetwork() ? networkFactory.getNeuralNet(EYE_NETWORK, false)
                                          : nullptr);
    } catch (const std::exception& error) {
      fail(std::string("the face networks cannot be used: ") + error.what());
    }
  }
}

void QualityRater::deferPortraitNetwork() {
  const auto& landscape = networkFactory.getNeuralNet(configuration.landscapeNetwork, false);
  const auto input = landscape->getInputShape();
  const algorithms::neural_net_interface::Shape turned(input.getBatchSize(), input.getHeight(),
                                                       input.getWidth(), input.getChannels());
  const std::string& name = configuration.portraitNetwork;
  networkFactory.setNeuralNet(
      name, std::make_shared<DeferredNetwork>(name, landscape, turned, [this, name] {
        return std::shared_ptr<const algorithms::neural_net_interface::NeuralNet>(
            networkFactory.makeNeuralNetInternal(
                name, algorithms::misc::NeuralNetFactory::DEFAULT_LIBS_PATH));
      }));
}

bool QualityRater::measuresEyesWithTheEyeNetwork() const {
  return runsHostNetwork(configuration, options.reportFaces, EYE_NETWORK);
}

// Its output and its input are checked here rather than on the first image.
void QualityRater::loadDetailNetwork() {
  detailNetwork = networkFactory.getNeuralNet(DETAIL_NETWORK, false);
  const std::vector<std::string> outputs = detailNetwork->getOutputNames();
  if (std::find(outputs.begin(), outputs.end(), DETAIL_SCORE_LAYER) == outputs.end()) {
    fail(std::string("the detail network has no output layer \"") + DETAIL_SCORE_LAYER +
         "\" (\"detailNetwork\")");
  }
  if (const auto& causes = configuration.detailNetwork->causes;
      causes && std::find(outputs.begin(), outputs.end(), causes->layer) == outputs.end()) {
    fail("the detail network has no output layer \"" + causes->layer + "\" named by " +
         causes->listFile.string() + " (\"detailNetwork\")");
  }
  const auto shape = detailNetwork->getInputShape();
  detailInput = {static_cast<int>(shape.getWidth()), static_cast<int>(shape.getHeight())};
  if (shape.getChannels() != 3 || detailInput.empty()) {
    fail("the detail network does not take a colour image (\"detailNetwork\")");
  }
}

// The engine's own message names neither the network nor the configuration's keys.
void QualityRater::loadRatingNetworks() {
  for (const std::string& name : {configuration.landscapeNetwork, configuration.portraitNetwork}) {
    try {
      networkFactory.getNeuralNet(name, true);
    } catch (const std::exception& error) {
      const NetworkConfiguration& network = networkNamed(configuration, name);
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
    tagger->setPluginParameters(
        {{TAGGER_NAME,
          {{PARAMETER_ENTIRE_IMAGE_SEGMENTER, configuration.entireImageSegmenter},
           {PARAMETER_FACE_SEGMENTER, configuration.faceSegmenter},
           {PARAMETER_LABELS_XML, configuration.tagDefinitionFile.string()}}}});
    tagger->loadResources();
  } catch (const std::exception& error) {
    throw ConfigurationError(std::string("the tagger cannot be set up: ") + error.what());
  }
}

// A layer the network lacks, or one without a value, would otherwise fail every image, one
// error line at a time.
void QualityRater::checkTaggerLayers() {
  std::vector<std::string> names{configuration.landscapeNetwork};
  // A deferred portrait network is not compiled yet: it is checked from its files.
  if (!portraitDeferred) {
    names.push_back(configuration.portraitNetwork);
  }
  for (const std::string& name : names) {
    const std::string& layer =
        networkFactory.getNeuralNetworkParameters(name).getLayerUsedByTagger();
    const auto& network = networkFactory.getNeuralNet(name, false);
    const std::vector<std::string> outputs = network->getOutputNames();
    if (std::find(outputs.begin(), outputs.end(), layer) == outputs.end()) {
      fail("the network \"" + name + "\" has no output layer \"" + layer +
           "\" (\"layerUsedByTagger\")");
    }
    if (configuration.causes &&
        std::find(outputs.begin(), outputs.end(), configuration.causes->layer) == outputs.end()) {
      fail("the network \"" + name + "\" has no output layer \"" + configuration.causes->layer +
           "\" (" + configuration.causes->whereIs("layer") + ")");
    }
    checkRatingValues(
        name, network->predictShapes(network->getInputShape(), ratingLayers(name), boost::none));
  }
  if (portraitDeferred) {
    checkDeferredPortraitNetwork();
  }
}

// The layers a rating reads from the tagger's network `name`: its score, and its causes when the
// network states them.
std::vector<std::string> QualityRater::ratingLayers(const std::string& name) const {
  std::vector<std::string> layers{
      networkFactory.getNeuralNetworkParameters(name).getLayerUsedByTagger()};
  if (configuration.causes) {
    layers.push_back(configuration.causes->layer);
  }
  return layers;
}

// The score layer must hold a value, the cause layer one for every cause the network states.
void QualityRater::checkRatingValues(
    const std::string& name,
    const std::unordered_map<std::string, algorithms::neural_net_interface::Shape>& shapes) const {
  const std::vector<std::string> layers = ratingLayers(name);
  const algorithms::neural_net_interface::Shape& score = shapes.at(layers.front());
  if (static_cast<std::uint64_t>(score.getBatchSize()) * score.getWidth() * score.getHeight() *
          score.getChannels() ==
      0) {
    fail("the output layer \"" + layers.front() + "\" of the network \"" + name +
         "\" has no value to rate with");
  }
  if (!configuration.causes) {
    return;
  }
  const algorithms::neural_net_interface::Shape& causes = shapes.at(configuration.causes->layer);
  const std::uint64_t values =
      static_cast<std::uint64_t>(causes.getWidth()) * causes.getHeight() * causes.getChannels();
  if (values < configuration.causes->tags.size()) {
    fail("the output layer \"" + configuration.causes->layer + "\" of the network \"" + name +
         "\" holds " + std::to_string(values) + " values, fewer than the " +
         std::to_string(configuration.causes->tags.size()) + " causes of " +
         (configuration.causes->listFile.empty() ? "\"causes\""
                                                 : configuration.causes->listFile.string()));
  }
}

// The deferred portrait network has the landscape network's files and layers, checked with the
// compiled landscape network; whether those files take the portrait input is only known by
// reshaping them to it, which the engine does without compiling. A network that cannot (a layer
// that holds the landscape size) stops the run here rather than at the first portrait image.
void QualityRater::checkDeferredPortraitNetwork() const {
  const std::string& name = configuration.portraitNetwork;
  const auto& parameters = networkFactory.getNeuralNetworkParameters(name);
  const NetworkConfiguration& network = networkNamed(configuration, name);
  std::unordered_map<std::string, algorithms::neural_net_interface::Shape> shapes;
  try {
    shapes = algorithms::neural_net_interface::predictNeuralNetShapes(
        parameters.getInferenceEngine(), parameters.getParameterFile(), parameters.getModelFile(),
        ratingLayers(name),
        algorithms::neural_net_interface::Shape(network.inputWidth, network.inputHeight, 3),
        options.engineLibraryFolder.string());
  } catch (const std::exception& error) {
    fail("the portrait network \"" + name + "\" (\"portraitNetwork\"; \"description\" " +
         network.descriptionFile.string() + ", \"weights\" " + network.weightsFile.string() +
         ", \"inputWidth\" " + std::to_string(network.inputWidth) + ", \"inputHeight\" " +
         std::to_string(network.inputHeight) + ") cannot take a portrait image: " + error.what());
  }
  checkRatingValues(name, shapes);
}

// The tagger's networks read the cause layer in the run that gives the tagger its score.
void QualityRater::readCausesWithTheScore() {
  if (!configuration.causes) {
    return;
  }
  for (const std::string& name :
       std::set<std::string>{configuration.landscapeNetwork, configuration.portraitNetwork}) {
    networkFactory.setNeuralNet(
        name, std::make_shared<CauseLayerNetwork>(networkFactory.getNeuralNet(name, false),
                                                  configuration.causes->layer));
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
  struct BandTag {
    unsigned int index;
    std::string key;
  };
  std::vector<BandTag> bands = {
      {configuration.lowQuality.tagIndex, "\"lowQuality\".\"tagIndex\""},
      {configuration.highQuality.tagIndex, "\"highQuality\".\"tagIndex\""}};
  if (configuration.faceDetector == FaceDetectorKind::NEURAL) {
    bands.push_back({configuration.eyesClosed.tagIndex, "\"eyesClosed\".\"tagIndex\""});
  }
  if (configuration.causes) {
    for (const CauseTag& cause : configuration.causes->tags) {
      bands.push_back({cause.tagIndex, configuration.causes->whereIs("tagIndex")});
    }
  }
  for (const BandTag& band : bands) {
    if (!qualityTags.hasId(static_cast<int>(band.index))) {
      fail(where + " has no tag " + std::to_string(band.index) + " (" + band.key + ")");
    }
  }
}

}  // namespace vyr::host
