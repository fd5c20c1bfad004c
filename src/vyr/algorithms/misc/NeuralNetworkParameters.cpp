/*
 * Holds the settings one neural network is created and used with, and answers for them one by one.
 * Required values are plain members and are returned directly, while most optional ones go through
 * one shared helper that throws when the value was never given. NeuralNetFactory therefore asks
 * the matching has-query before it reads an image size, a batch size or extra output layers. The
 * getters shown here only read, and nearly all return references into the object, which must
 * outlive them.
 */
#include <vyr/algorithms/misc/NeuralNetworkParameters.hpp>

#include <stdexcept>

#include "vyr/error_handling/UnitErrors.hpp"

namespace vyr::algorithms::misc {

namespace {

constexpr error_handling::UnitErrors ERRORS{"NeuralNetworkParameters - "};

// Gives access to an optional setting without copying it. The reference points into the optional
// itself, so it dangles once the owning object is destroyed.
template <class Value>
const Value& present(const boost::optional<Value>& item, const char* name) {
  // Tests presence, not value: a stored 0 or empty string counts as set, so a rejection class
  // index of 0 is returned normally.
  if (!item) {
    // Starting from a std::string makes the + operators join text, as two char pointers cannot be
    // added. A missing PCA file reads "'pcaFile' not set!".
    throw ERRORS.runtimeError(std::string("'") + name + "' not set!");
  }
  return *item;
}

}  // namespace

NeuralNetworkParameters::Fields::Fields(
    const neural_net_interface::InferenceEngine& inferenceEngine,
    const std::string& descriptionFile, const std::string& weightsFile,
    const ResizeMethod& resizeMethod, const ColorSpace& colorSpace)
    : inferenceEngine(inferenceEngine),
      descriptionFile(descriptionFile),
      weightsFile(weightsFile),
      resizeMethod(resizeMethod),
      colorSpace(colorSpace) {}

NeuralNetworkParameters::NeuralNetworkParameters(const Fields& fields) : fields(fields) {}

// Takes no thread configuration, inference precision or model cache folder, so these keep what
// Fields gives them; a caller who needs others fills a Fields and uses the constructor above.
NeuralNetworkParameters::NeuralNetworkParameters(
    const neural_net_interface::InferenceEngine& inferenceEngine, const std::string& parameterFile,
    const std::string& modelFile, const ResizeMethod& resizeMethod, const ColorSpace& colorSpace,
    const boost::optional<unsigned int>& imageWidth,
    const boost::optional<unsigned int>& imageHeight,
    const boost::optional<unsigned int>& batchSize, const boost::optional<std::string>& labelFile,
    const boost::optional<int>& rejectionClassIndex, const boost::optional<std::string>& pcaFile,
    const boost::optional<unsigned int>& featureSizeBeforePca,
    const boost::optional<unsigned int>& featureSizeAfterPca,
    const boost::optional<std::string>& layerUsedByTagger,
    const boost::optional<std::string>& layerUsedByFeatureExtractor,
    const boost::optional<std::vector<std::string>>& additionalOutputLayers)
    : fields(inferenceEngine, parameterFile, modelFile, resizeMethod, colorSpace) {
  // Absent values are copied as absent and nothing is checked here, so a missing setting shows
  // only when its getter is called.
  fields.imageWidth = imageWidth;
  fields.imageHeight = imageHeight;
  fields.batchSize = batchSize;
  fields.labelFile = labelFile;
  fields.rejectionClassIndex = rejectionClassIndex;
  fields.pcaFile = pcaFile;
  fields.featureSizeBeforePca = featureSizeBeforePca;
  fields.featureSizeAfterPca = featureSizeAfterPca;
  fields.layerUsedByTagger = layerUsedByTagger;
  fields.layerUsedByFeatureExtractor = layerUsedByFeatureExtractor;
  fields.additionalOutputLayers = additionalOutputLayers;
}

const neural_net_interface::InferenceEngine& NeuralNetworkParameters::getInferenceEngine() const {
  return fields.inferenceEngine;
}

// The description file goes by another name here, as the weights file does below. Both are
// strings, so swapping them would still compile and hand the engine the wrong files.
const std::string& NeuralNetworkParameters::getParameterFile() const {
  return fields.descriptionFile;
}

const std::string& NeuralNetworkParameters::getModelFile() const { return fields.weightsFile; }

const ResizeMethod& NeuralNetworkParameters::getResizeMethod() const { return fields.resizeMethod; }

const ColorSpace& NeuralNetworkParameters::getColorSpace() const { return fields.colorSpace; }

// Returns by value, unlike its neighbours, because the fallback is a temporary to which no
// reference could be returned. An unset configuration yields a default-constructed one instead of
// an exception.
neural_net_interface::ThreadConfiguration NeuralNetworkParameters::getThreadConfiguration() const {
  return fields.threadConfiguration ? *fields.threadConfiguration
                                    : neural_net_interface::ThreadConfiguration();
}

const std::string& NeuralNetworkParameters::getModelCacheFolder() const {
  return fields.modelCacheFolder;
}

const neural_net_interface::InferencePrecision& NeuralNetworkParameters::getInferencePrecision()
    const {
  return fields.inferencePrecision;
}

bool NeuralNetworkParameters::hasImageWidth() const { return fields.imageWidth.has_value(); }

const unsigned int& NeuralNetworkParameters::getImageWidth() const {
  return present(fields.imageWidth, "imageWidth");
}

bool NeuralNetworkParameters::hasImageHeight() const { return fields.imageHeight.has_value(); }

const unsigned int& NeuralNetworkParameters::getImageHeight() const {
  return present(fields.imageHeight, "imageHeight");
}

// Matters to the factory only when width and height are both set; a batch size alone does not
// change the input shape.
bool NeuralNetworkParameters::hasBatchSize() const { return fields.batchSize.has_value(); }

const unsigned int& NeuralNetworkParameters::getBatchSize() const {
  return present(fields.batchSize, "batchSize");
}

const std::string& NeuralNetworkParameters::getLabelFile() const {
  return present(fields.labelFile, "labelFile");
}

const int& NeuralNetworkParameters::getRejectionClassIndex() const {
  return present(fields.rejectionClassIndex, "rejectionClassIndex");
}

bool NeuralNetworkParameters::hasAdditionalOutputLayers() const {
  return fields.additionalOutputLayers.has_value();
}

// The factory replaces an absent list with an empty one before creating the network, so there
// absent and set-but-empty have the same effect.
const std::vector<std::string>& NeuralNetworkParameters::additionalOutputLayers() const {
  return present(fields.additionalOutputLayers, "additionalOutputLayers");
}

// Speaks for the file alone: the two feature sizes below are separate optionals and may still be
// missing when this is true.
bool NeuralNetworkParameters::hasPcaFile() const { return fields.pcaFile.has_value(); }

const std::string& NeuralNetworkParameters::getPcaFile() const {
  return present(fields.pcaFile, "pcaFile");
}

const unsigned int& NeuralNetworkParameters::getFeatureSizeBeforePca() const {
  return present(fields.featureSizeBeforePca, "featureSizeBeforePca");
}

const unsigned int& NeuralNetworkParameters::getFeatureSizeAfterPca() const {
  return present(fields.featureSizeAfterPca, "featureSizeAfterPca");
}

const std::string& NeuralNetworkParameters::getLayerUsedByTagger() const {
  return present(fields.layerUsedByTagger, "layerUsedByTagger");
}

const std::string& NeuralNetworkParameters::getLayerUsedByFeatureExtractor() const {
  return present(fields.layerUsedByFeatureExtractor, "layerUsedByFeatureExtractor");
}

}  // namespace vyr::algorithms::misc
