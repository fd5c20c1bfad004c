/*
 * Measures eye openness by cutting a levelled square out around a face, running the face mesh
 * network on it and computing the ratios from its landmarks.
 */
#include "EyeOpennessMeter.hpp"

#include <stdexcept>
#include <utility>

namespace vyr::host {

namespace {

// The network's face output is a logit; below 0 (a probability of one half) it sees no face.
constexpr float FACE_PRESENT_LOGIT = 0.0F;

}  // namespace

EyeOpennessMeter::EyeOpennessMeter(
    std::shared_ptr<const algorithms::neural_net_interface::NeuralNet> network)
    : network(std::move(network)) {
  // The parameter hides the member and has been moved from, so the member must be named through
  // this.
  const auto shape = this->network->getInputShape();
  if (shape.getWidth() != shape.getHeight()) {
    throw std::runtime_error("the face mesh network's input is not square");
  }
  inputSize = static_cast<int>(shape.getWidth());
}

std::optional<EyeOpenness> EyeOpennessMeter::measure(const cv::Mat& image,
                                                     const DetectedFace& face) const {
  if (!face.rightEye || !face.leftEye) {
    return std::nullopt;
  }
  const cv::Mat crop = levelledFaceCrop(image, face, inputSize);
  const auto outputs = network->forward(crop, {"landmarks", "face"}, boost::none);
  // The negated comparison also turns away a NaN, and a logit of exactly 0 counts as no face.
  if (!(outputs.at("face")->flatten().at(0).at(0) > FACE_PRESENT_LOGIT)) {
    return std::nullopt;
  }
  return eyeOpennessFromMesh(outputs.at("landmarks")->flatten().at(0));
}

}  // namespace vyr::host
