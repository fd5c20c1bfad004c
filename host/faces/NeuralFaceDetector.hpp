#pragma once

#include <memory>
#include <vector>

#include <opencv2/core.hpp>
#include <vyr/algorithms/neural_net_interface/NeuralNet.hpp>

#include "FaceAnchors.hpp"
#include "FaceDetector.hpp"

namespace vyr::host {

/// Finds faces with a BlazeFace network of MediaPipe (converted by the set-up so that it takes
/// BGR planes 0 to 255 and gives its outputs "boxes" and "scores" in four dimensions), run on
/// the engine that runs the quality network. The image is reduced to the network's input,
/// kept whole and centred with black borders. The network may be shared: each detection runs
/// its own inference.
class NeuralFaceDetector : public FaceDetector {
 public:
  /// Throws std::runtime_error when the network's input is not one of the known square sizes
  /// (128 for the short-range network, 192 for the full-range one).
  explicit NeuralFaceDetector(
      std::shared_ptr<const algorithms::neural_net_interface::NeuralNet> network);

  /// Faces of at least MINIMUM_CONFIDENCE, overlapping ones merged, strongest first, with
  /// their eyes.
  std::vector<DetectedFace> detect(const cv::Mat& image) override;

  static constexpr float MINIMUM_CONFIDENCE = 0.6F;

 private:
  std::shared_ptr<const algorithms::neural_net_interface::NeuralNet> network;
  int inputSize = 0;
  std::vector<cv::Point2f> anchors;
};

}  // namespace vyr::host
