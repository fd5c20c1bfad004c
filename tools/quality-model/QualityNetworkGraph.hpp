#pragma once

// The quality network built with the engine's graph API. This unit is the only code of the
// builder compiled against the engine; its interface carries plain types only, so that the
// OpenCV code of the builder never shares a translation unit with engine headers.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace vyr::tools::quality_model {

/// Number of values in the feature vector of the network.
std::size_t featureCount();

/// The learned head: standardisation of the features, one hidden tanh layer and a sigmoid
/// output, which the score s = 1 - (1 - sigmoid)^scoreExponent maps back onto the scale of the
/// target. Weights are row-major, hidden x feature.
struct QualityHead {
  std::size_t hiddenCount = 0;
  std::vector<float> featureMean;
  std::vector<float> featureScale;
  std::vector<float> hiddenWeights;
  std::vector<float> hiddenBias;
  std::vector<float> outputWeights;
  float outputBias = 0.0F;
  float scoreExponent = 1.0F;
};

/// A network compiled on one CPU thread, so that every run computes bit-identical values.
class NetworkRunner {
 public:
  /// The feature part of the quality network (everything before the learned head).
  static std::unique_ptr<NetworkRunner> features(std::size_t width, std::size_t height);
  /// A network written as IR.
  static std::unique_ptr<NetworkRunner> read(const char* definitionPath, const char* weightsPath);

  ~NetworkRunner();
  NetworkRunner(const NetworkRunner&) = delete;
  NetworkRunner& operator=(const NetworkRunner&) = delete;

  /// `planarBgr` holds 3 x height x width raw BGR values 0 to 255, plane by plane; returns the
  /// values of the network's outputs, one output after the other in the network's order.
  std::vector<float> run(const std::vector<float>& planarBgr);

 private:
  NetworkRunner();
  struct Engine;
  std::unique_ptr<Engine> engine;
};

/// Writes the whole network as IR with 32-bit weights: the features (the network's own, then,
/// unless `pretrainedFeatures` is empty, the outputs of the feature network written as IR at
/// that path, which takes the same input and becomes part of the network), then the score of
/// `head` as the output "quality" (1, 1) and, unless `causeHeads` is empty, the sigmoids of the
/// cause heads side by side as the output "causes" (1, number of cause heads).
void writeQualityNetwork(const char* definitionPath, const char* weightsPath, std::size_t width,
                         std::size_t height, const QualityHead& head,
                         const std::vector<QualityHead>& causeHeads,
                         const std::string& pretrainedFeatures = "");

}  // namespace vyr::tools::quality_model
