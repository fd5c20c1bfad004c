#include "NetworkParameters.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>

#include <vyr/algorithms/neural_net_interface/Types.hpp>

namespace vyr::host {

namespace {

// A network is compiled for a number of streams that follows the number of images rated at
// once, each stream of one thread. A stream holds a graph of its own, built on its first
// inference, with working memory of its own, and a worker that finds every stream of a network
// busy waits for one. The tagger's network (pretrained layers) is most of an image's work, so it
// gets a stream per worker: with one for every 4 workers, 4 workers rated 40 photographs of 12
// to 24 MP in 5.3 to 5.6 s and 100 of 2 to 4 MP in 12.7 to 14.5 s, against 2.2 and 4.2 s with a
// stream each, and 15 workers 1.9 and 3.6 to 4.4 s against 1.5 to 1.8 and 2.1 to 2.4 s; each
// further stream holds about 47 MB (1.0 GB at 15 workers against 0.57 GB). The host's own
// networks take a few milliseconds of an image's 150: one stream for every 8 workers.
constexpr unsigned int WORKERS_PER_TAGGER_STREAM = 1;
constexpr unsigned int WORKERS_PER_HOST_STREAM = 8;

void applyEngineOptions(algorithms::misc::NeuralNetworkParameters::Fields& fields,
                        unsigned int concurrentRatings,
                        const std::filesystem::path& modelCacheFolder,
                        unsigned int workersPerStream) {
  const unsigned int workers = std::max(concurrentRatings, 1U);
  fields.threadConfiguration = algorithms::neural_net_interface::ThreadConfiguration(
      algorithms::neural_net_interface::IntelThreadConfigurationType::STREAMS,
      (workers + workersPerStream - 1) / workersPerStream, false);
  fields.modelCacheFolder = modelCacheFolder.string();
}

}  // namespace

algorithms::misc::NeuralNetworkParameters taggerNetworkParameters(
    const NetworkConfiguration& network, unsigned int concurrentRatings,
    const std::filesystem::path& modelCacheFolder) {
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
  applyEngineOptions(fields, concurrentRatings, modelCacheFolder, WORKERS_PER_TAGGER_STREAM);
  return algorithms::misc::NeuralNetworkParameters(fields);
}

algorithms::misc::NeuralNetworkParameters hostNetworkParameters(
    const NetworkFiles& files, unsigned int concurrentRatings,
    const std::filesystem::path& modelCacheFolder) {
  // The size is left to the network's files, which the face code reads back.
  algorithms::misc::NeuralNetworkParameters::Fields fields(
      algorithms::neural_net_interface::InferenceEngine::INTEL, files.descriptionFile.string(),
      files.weightsFile.string(), algorithms::misc::ResizeMethod::PLAIN,
      algorithms::misc::ColorSpace::BGR);
  applyEngineOptions(fields, concurrentRatings, modelCacheFolder, WORKERS_PER_HOST_STREAM);
  return algorithms::misc::NeuralNetworkParameters(fields);
}

}  // namespace vyr::host
