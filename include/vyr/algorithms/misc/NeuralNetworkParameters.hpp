#pragma once

#include <string>
#include <vector>

#include <boost/optional.hpp>
#include <vyr/Export.hpp>
#include <vyr/algorithms/misc/ImageRequests.hpp>
#include <vyr/algorithms/neural_net_interface/Types.hpp>

namespace vyr::algorithms::misc {

/// The configuration of one network: its engine and files, how its input images are made, and
/// the optional items that single consumers of the network read. A plain value without setters.
/// Each optional item's getter throws std::runtime_error when the item is absent.
class VYR_EXPORT NeuralNetworkParameters {
 public:
  /// Every item by name, so that a record can be built without the positional constructor:
  ///
  ///     NeuralNetworkParameters::Fields fields(InferenceEngine::INTEL, "net.xml", "net.bin",
  ///                                            ResizeMethod::HIGH_QUALITY_COVER, ColorSpace::BGR);
  ///     fields.imageWidth = 384;
  ///     fields.imageHeight = 256;
  ///     fields.layerUsedByTagger = std::string("quality");
  ///     const NeuralNetworkParameters parameters(fields);
  struct VYR_EXPORT Fields {
    Fields(const neural_net_interface::InferenceEngine& inferenceEngine,
           const std::string& descriptionFile, const std::string& weightsFile,
           const ResizeMethod& resizeMethod, const ColorSpace& colorSpace);

    neural_net_interface::InferenceEngine inferenceEngine;
    /// For the OpenVINO engine, the network's description (.xml) and weights (.bin) files.
    std::string descriptionFile;
    std::string weightsFile;
    ResizeMethod resizeMethod;
    ColorSpace colorSpace;
    boost::optional<unsigned int> imageWidth;
    boost::optional<unsigned int> imageHeight;
    boost::optional<unsigned int> batchSize;
    boost::optional<std::string> labelFile;
    boost::optional<int> rejectionClassIndex;
    boost::optional<std::string> pcaFile;
    boost::optional<unsigned int> featureSizeBeforePca;
    boost::optional<unsigned int> featureSizeAfterPca;
    boost::optional<std::string> layerUsedByTagger;
    boost::optional<std::string> layerUsedByFeatureExtractor;
    boost::optional<std::vector<std::string>> additionalOutputLayers;
    /// The number format the network computes in on the CPU.
    neural_net_interface::InferencePrecision inferencePrecision =
        neural_net_interface::InferencePrecision::F32;
    /// The engine's streams and threads; absent, the factory's default ThreadConfiguration.
    /// A network serves as many inferences at once as it has streams, and each stream costs
    /// compilation time and memory, so a host asks for as many as it runs at once.
    boost::optional<neural_net_interface::ThreadConfiguration> threadConfiguration;
    /// The folder in which the engine keeps compiled networks between runs (empty: none).
    std::string modelCacheFolder;
  };

  explicit NeuralNetworkParameters(const Fields& fields);

  /// Note the order: `additionalOutputLayers` comes last here. The inference precision is
  /// float32; a record with another one is built from Fields.
  NeuralNetworkParameters(
      const neural_net_interface::InferenceEngine& inferenceEngine,
      const std::string& parameterFile, const std::string& modelFile,
      const ResizeMethod& resizeMethod, const ColorSpace& colorSpace,
      const boost::optional<unsigned int>& imageWidth = boost::none,
      const boost::optional<unsigned int>& imageHeight = boost::none,
      const boost::optional<unsigned int>& batchSize = boost::none,
      const boost::optional<std::string>& labelFile = boost::none,
      const boost::optional<int>& rejectionClassIndex = boost::none,
      const boost::optional<std::string>& pcaFile = boost::none,
      const boost::optional<unsigned int>& featureSizeBeforePca = boost::none,
      const boost::optional<unsigned int>& featureSizeAfterPca = boost::none,
      const boost::optional<std::string>& layerUsedByTagger = boost::none,
      const boost::optional<std::string>& layerUsedByFeatureExtractor = boost::none,
      const boost::optional<std::vector<std::string>>& additionalOutputLayers = boost::none);

  const neural_net_interface::InferenceEngine& getInferenceEngine() const;
  /// For the OpenVINO engine, the network's description file.
  const std::string& getParameterFile() const;
  /// For the OpenVINO engine, the network's weights file.
  const std::string& getModelFile() const;
  const ResizeMethod& getResizeMethod() const;
  const ColorSpace& getColorSpace() const;
  const neural_net_interface::InferencePrecision& getInferencePrecision() const;
  /// The thread configuration, or the default one when none is set.
  neural_net_interface::ThreadConfiguration getThreadConfiguration() const;
  const std::string& getModelCacheFolder() const;

  bool hasImageWidth() const;
  const unsigned int& getImageWidth() const;
  bool hasImageHeight() const;
  const unsigned int& getImageHeight() const;
  bool hasBatchSize() const;
  const unsigned int& getBatchSize() const;
  /// UNSUPPORTED: carried for hosts whose other modules read them (the label file, the
  /// rejection class, the PCA items, the feature extractor's layer); nothing in this library
  /// does.
  const std::string& getLabelFile() const;
  const int& getRejectionClassIndex() const;
  /// Layers whose outputs are requested besides the network's own.
  bool hasAdditionalOutputLayers() const;
  const std::vector<std::string>& additionalOutputLayers() const;
  bool hasPcaFile() const;
  const std::string& getPcaFile() const;
  const unsigned int& getFeatureSizeBeforePca() const;
  const unsigned int& getFeatureSizeAfterPca() const;
  const std::string& getLayerUsedByTagger() const;
  const std::string& getLayerUsedByFeatureExtractor() const;

 private:
  Fields fields;
};

}  // namespace vyr::algorithms::misc
