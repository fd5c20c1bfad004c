#include "NetworkParameters.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>

#include <vyr/algorithms/neural_net_interface/Types.hpp>

namespace vyr::host {

namespace {

// A network is compiled for a number of streams that follows the number of images rated at
// once, each stream of one thread. A stream holds a graph of its own, built on its first
// inference, with working memory of its own, while a worker spends most of an image decoding
// and resizing: its networks idle most of the time, and a worker that finds every stream of a
// network busy waits for one. Measured with 13 workers over 900 photographs of 3 MP, 150 of
// 24 MP and 600 of 0.3 MP, and with 2 and 4 over 300 of 3 MP: one stream for every 4 workers for
// the tagger's networks, which run longest, and one for every 8 for the host's own networks
// rate in 5 to 38 % less time than a stream per worker, in 40 % of the memory at 13 workers, with
// the same scores; no run was slower.
constexpr unsigned int WORKERS_PER_TAGGER_STREAM = 4;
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
