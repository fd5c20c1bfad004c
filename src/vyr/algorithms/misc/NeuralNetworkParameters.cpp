#include <vyr/algorithms/misc/NeuralNetworkParameters.hpp>

#include <stdexcept>

namespace vyr::algorithms::misc {

namespace {

template <class Value>
const Value& present(const boost::optional<Value>& item, const char* name) {
  if (!item) {
    throw std::runtime_error(std::string("NeuralNetworkParameters - '") + name + "' not set!");
  }
  return *item;
}

}  // namespace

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
    : inferenceEngine(inferenceEngine),
      parameterFile(parameterFile),
      modelFile(modelFile),
      resizeMethod(resizeMethod),
      colorSpace(colorSpace),
      imageWidth(imageWidth),
      imageHeight(imageHeight),
      batchSize(batchSize),
      labelFile(labelFile),
      rejectionClassIndex(rejectionClassIndex),
      additionalOutputLayersList(additionalOutputLayers),
      pcaFile(pcaFile),
      featureSizeBeforePca(featureSizeBeforePca),
      featureSizeAfterPca(featureSizeAfterPca),
      layerUsedByTagger(layerUsedByTagger),
      layerUsedByFeatureExtractor(layerUsedByFeatureExtractor) {}

const neural_net_interface::InferenceEngine& NeuralNetworkParameters::getInferenceEngine() const {
  return inferenceEngine;
}

const std::string& NeuralNetworkParameters::getParameterFile() const { return parameterFile; }

const std::string& NeuralNetworkParameters::getModelFile() const { return modelFile; }

const ResizeMethod& NeuralNetworkParameters::getResizeMethod() const { return resizeMethod; }

const ColorSpace& NeuralNetworkParameters::getColorSpace() const { return colorSpace; }

bool NeuralNetworkParameters::hasImageWidth() const { return imageWidth.has_value(); }

const unsigned int& NeuralNetworkParameters::getImageWidth() const {
  return present(imageWidth, "imageWidth");
}

bool NeuralNetworkParameters::hasImageHeight() const { return imageHeight.has_value(); }

const unsigned int& NeuralNetworkParameters::getImageHeight() const {
  return present(imageHeight, "imageHeight");
}

bool NeuralNetworkParameters::hasBatchSize() const { return batchSize.has_value(); }

const unsigned int& NeuralNetworkParameters::getBatchSize() const {
  return present(batchSize, "batchSize");
}

const std::string& NeuralNetworkParameters::getLabelFile() const {
  return present(labelFile, "labelFile");
}

const int& NeuralNetworkParameters::getRejectionClassIndex() const {
  return present(rejectionClassIndex, "rejectionClassIndex");
}

bool NeuralNetworkParameters::hasAdditionalOutputLayers() const {
  return additionalOutputLayersList.has_value();
}

const std::vector<std::string>& NeuralNetworkParameters::additionalOutputLayers() const {
  return present(additionalOutputLayersList, "additionalOutputLayers");
}

bool NeuralNetworkParameters::hasPcaFile() const { return pcaFile.has_value(); }

const std::string& NeuralNetworkParameters::getPcaFile() const {
  return present(pcaFile, "pcaFile");
}

const unsigned int& NeuralNetworkParameters::getFeatureSizeBeforePca() const {
  return present(featureSizeBeforePca, "featureSizeBeforePca");
}

const unsigned int& NeuralNetworkParameters::getFeatureSizeAfterPca() const {
  return present(featureSizeAfterPca, "featureSizeAfterPca");
}

const std::string& NeuralNetworkParameters::getLayerUsedByTagger() const {
  return present(layerUsedByTagger, "layerUsedByTagger");
}

const std::string& NeuralNetworkParameters::getLayerUsedByFeatureExtractor() const {
  return present(layerUsedByFeatureExtractor, "layerUsedByFeatureExtractor");
}

}  // namespace vyr::algorithms::misc
