/*
 * Runs a square face network on images of any shape. The constructor reads the network's input
 * size and computes the matching anchors once; detect then fits the image into a black square,
 * runs the network, decodes and merges the candidates, and maps them back to fractions of the
 * image. The offset and fitted size used to place the picture are the ones that undo the placement
 * afterwards, so the two steps must change together.
 */
#include "NeuralFaceDetector.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>

#include <opencv2/imgproc.hpp>

#include "ReducedCopy.hpp"

namespace vyr::host {

namespace {

// The anchor layouts of MediaPipe's two face detection networks.
AnchorLayout layoutForInput(int inputSize) {
  // With 8-pixel strides 128 gives 16 x 16 cells of 2 anchors (512); the three strides of 16 share
  // 8 x 8 cells of 6 anchors (384), 896 in all.
  if (inputSize == 128) {
    return {128, {8, 16, 16, 16}, true};
  }
  if (inputSize == 192) {
    return {192, {4}, false};
  }
  throw std::runtime_error("the face detection network takes " + std::to_string(inputSize) +
                           " pixels; known are MediaPipe's networks of 128 and 192");
}

// MediaPipe merges faces that overlap by more than this.
constexpr float OVERLAP_THRESHOLD = 0.3F;

// The image scaled so that its longer side fills the input, whether that reduces it or not.
cv::Mat fittedToInput(const cv::Mat& image, int inputSize) {
  cv::Mat fitted = reducedCopy(image, inputSize);
  // reducedCopy returns a smaller image unchanged, so enlarging happens here: 64 x 48 for an input
  // of 128 becomes 128 x 96. The resize allocates new pixels, which leaves the caller's image
  // untouched.
  if (std::max(fitted.cols, fitted.rows) < inputSize) {
    const double scale = static_cast<double>(inputSize) / std::max(fitted.cols, fitted.rows);
    const cv::Size size(std::max(1, static_cast<int>(std::lround(fitted.cols * scale))),
                        std::max(1, static_cast<int>(std::lround(fitted.rows * scale))));
    cv::resize(fitted, fitted, size, 0.0, 0.0, cv::INTER_LINEAR);
  }
  // The input square has three channels, and copying into a part of it needs the same type.
  if (fitted.channels() == 1) {
    cv::cvtColor(fitted, fitted, cv::COLOR_GRAY2BGR);
  }
  return fitted;
}

std::vector<float> firstItem(
    const std::unordered_map<std::string,
                             std::shared_ptr<algorithms::neural_net_interface::Tensor>>& outputs,
    const std::string& name) {
  // One picture is passed per run, so its values are item 0 of the batch. A missing output name
  // throws std::out_of_range.
  return outputs.at(name)->flatten().at(0);
}

}  // namespace

NeuralFaceDetector::NeuralFaceDetector(
    std::shared_ptr<const algorithms::neural_net_interface::NeuralNet> network)
    : network(std::move(network)) {
  // `this->` is needed: the parameter of the same name has been moved from and is null by now.
  const auto shape = this->network->getInputShape();
  if (shape.getWidth() != shape.getHeight()) {
    throw std::runtime_error("the face detection network's input is not square");
  }
  inputSize = static_cast<int>(shape.getWidth());
  anchors = anchorCentres(layoutForInput(inputSize));
}

std::vector<DetectedFace> NeuralFaceDetector::detect(const cv::Mat& image) {
  // An empty image has no longer side to scale by.
  if (image.empty()) {
    return {};
  }
  const cv::Mat fitted = fittedToInput(image, inputSize);
  // Centred, as the network was trained on letterboxed pictures.
  cv::Mat input(inputSize, inputSize, CV_8UC3, cv::Scalar::all(0));
  // A 400 x 300 image becomes 128 x 96 in a 128 square, at offset (0, 16). An odd remainder leaves
  // the extra border pixel on the right or at the bottom.
  const cv::Point offset((inputSize - fitted.cols) / 2, (inputSize - fitted.rows) / 2);
  fitted.copyTo(input(cv::Rect(offset, fitted.size())));

  const auto outputs = network->forward(input, {"boxes", "scores"}, boost::none);
  const std::vector<Candidate> candidates =
      mergeOverlapping(decodeCandidates(firstItem(outputs, "boxes"), firstItem(outputs, "scores"),
                                        anchors, inputSize, MINIMUM_CONFIDENCE),
                       OVERLAP_THRESHOLD);

  // From the input square back to the image.
  const auto side = static_cast<float>(inputSize);
  const cv::Point2f shift(static_cast<float>(offset.x), static_cast<float>(offset.y));
  const cv::Point2f size(static_cast<float>(fitted.cols), static_cast<float>(fitted.rows));
  // With that 128 x 96 picture, (0.5, 0.25) of the square is pixel (64, 32), (64, 16) after the
  // shift, and (0.5, 0.167) of the image. Points in the black border fall outside 0 to 1 and are
  // not clamped.
  const auto toImage = [&](const cv::Point2f& point) {
    const cv::Point2f pixels = point * side - shift;
    return cv::Point2f(pixels.x / size.x, pixels.y / size.y);
  };
  std::vector<DetectedFace> faces;
  faces.reserve(candidates.size());
  for (const Candidate& candidate : candidates) {
    DetectedFace face;
    face.box = cv::Rect2f(toImage(candidate.box.tl()), toImage(candidate.box.br()));
    face.confidence = candidate.score;
    face.rightEye = toImage(candidate.rightEye);
    face.leftEye = toImage(candidate.leftEye);
    faces.push_back(face);
  }
  return faces;
}

}  // namespace vyr::host
