#include "EyeOpennessMeter.hpp"

#include <stdexcept>
#include <string>
#include <utility>

#include <opencv2/imgproc.hpp>

namespace vyr::host {

namespace {

// The network's face output is a logit; below 0 (a probability of one half) it sees no face.
constexpr float FACE_PRESENT_LOGIT = 0.0F;

int squareInputSide(const algorithms::neural_net_interface::NeuralNet& network, const char* what) {
  const auto shape = network.getInputShape();
  if (shape.getWidth() != shape.getHeight()) {
    throw std::runtime_error(std::string("the ") + what + " network's input is not square");
  }
  return static_cast<int>(shape.getWidth());
}

// Maps a point through a 2 x 3 affine map of doubles.
cv::Point2f mapped(const cv::Mat& transform, const cv::Point2f& point) {
  const auto* row0 = transform.ptr<double>(0);
  const auto* row1 = transform.ptr<double>(1);
  const double x = point.x;
  const double y = point.y;
  return {static_cast<float>(row0[0] * x + row0[1] * y + row0[2]),
          static_cast<float>(row1[0] * x + row1[1] * y + row1[2])};
}

}  // namespace

EyeOpennessMeter::EyeOpennessMeter(
    std::shared_ptr<const algorithms::neural_net_interface::NeuralNet> network,
    std::shared_ptr<const algorithms::neural_net_interface::NeuralNet> eyeNetwork)
    : network(std::move(network)), eyeNetwork(std::move(eyeNetwork)) {
  inputSize = squareInputSide(*this->network, "face mesh");
  if (this->eyeNetwork) {
    eyeInputSize = squareInputSide(*this->eyeNetwork, "eye");
  }
}

float EyeOpennessMeter::eyeNetworkOpenness(const cv::Mat& image, const cv::Point2f& corner,
                                           const cv::Point2f& otherCorner, bool mirrored) const {
  const cv::Mat crop = eyeCrop(image, corner, otherCorner, mirrored, eyeInputSize);
  const auto outputs = eyeNetwork->forward(crop, {"eye"}, boost::none);
  return eyeOpennessFromContour(outputs.at("eye")->flatten().at(0));
}

std::optional<EyeOpenness> EyeOpennessMeter::measure(const cv::Mat& image,
                                                     const DetectedFace& face) const {
  if (!face.rightEye || !face.leftEye) {
    return std::nullopt;
  }
  const cv::Mat crop = levelledFaceCrop(image, face, inputSize);
  const auto outputs = network->forward(crop, {"landmarks", "face"}, boost::none);
  if (!(outputs.at("face")->flatten().at(0).at(0) > FACE_PRESENT_LOGIT)) {
    return std::nullopt;
  }
  const std::vector<float> landmarks = outputs.at("landmarks")->flatten().at(0);
  if (!eyeNetwork) {
    return eyeOpennessFromMesh(landmarks);
  }
  // The mesh places the eyes' corners; the eye network finds the lids in cut-outs of the image
  // itself, which keep the detail that the face's 192-pixel crop loses on a large face.
  cv::Mat toImage;
  cv::invertAffineTransform(levelledFaceTransform(image, face, inputSize), toImage);
  const EyeCorners corners = eyeCornersFromMesh(landmarks);
  return EyeOpenness{eyeNetworkOpenness(image, mapped(toImage, corners.right[0]),
                                        mapped(toImage, corners.right[1]), false),
                     eyeNetworkOpenness(image, mapped(toImage, corners.left[0]),
                                        mapped(toImage, corners.left[1]), true)};
}

}  // namespace vyr::host
