#pragma once

#include <memory>
#include <optional>

#include <opencv2/core.hpp>
#include <vyr/algorithms/neural_net_interface/NeuralNet.hpp>

#include "EyeLandmarks.hpp"
#include "FaceDetector.hpp"

namespace vyr::host {

/// Measures how open the eyes of a found face are with MediaPipe's face mesh network
/// (converted by the set-up to take BGR planes 0 to 255, outputs "landmarks" and "face"). The
/// network may be shared: each measurement runs its own inference.
class EyeOpennessMeter {
 public:
  explicit EyeOpennessMeter(
      std::shared_ptr<const algorithms::neural_net_interface::NeuralNet> network);

  /// The openness of both eyes, or nothing when the face has no eyes or the network does not
  /// see a face in the cut-out.
  std::optional<EyeOpenness> measure(const cv::Mat& image, const DetectedFace& face) const;

 private:
  std::shared_ptr<const algorithms::neural_net_interface::NeuralNet> network;
  int inputSize = 0;
};

}  // namespace vyr::host
