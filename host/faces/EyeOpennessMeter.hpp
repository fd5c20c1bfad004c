#pragma once

#include <memory>
#include <optional>

#include <opencv2/core.hpp>
#include <vyr/algorithms/neural_net_interface/NeuralNet.hpp>

#include "EyeLandmarks.hpp"
#include "FaceDetector.hpp"

namespace vyr::host {

/// Measures how open the eyes of a found face are with MediaPipe's face mesh network
/// (converted by the set-up to take BGR planes 0 to 255, outputs "landmarks" and "face") and,
/// when given, its eye network (64 x 64 input, output "eye"), which finds each eye's lids in a
/// cut-out of the eye itself at the image's own resolution. The networks may be shared: each
/// measurement runs its own inferences.
class EyeOpennessMeter {
 public:
  explicit EyeOpennessMeter(
      std::shared_ptr<const algorithms::neural_net_interface::NeuralNet> network,
      std::shared_ptr<const algorithms::neural_net_interface::NeuralNet> eyeNetwork = nullptr);

  /// The openness of both eyes, or nothing when the face has no eyes or the network does not
  /// see a face in the cut-out.
  std::optional<EyeOpenness> measure(const cv::Mat& image, const DetectedFace& face) const;

 private:
  float eyeNetworkOpenness(const cv::Mat& image, const cv::Point2f& corner,
                           const cv::Point2f& otherCorner, bool mirrored) const;

  std::shared_ptr<const algorithms::neural_net_interface::NeuralNet> network;
  std::shared_ptr<const algorithms::neural_net_interface::NeuralNet> eyeNetwork;
  int inputSize = 0;
  int eyeInputSize = 0;
};

}  // namespace vyr::host
