#include "QualityCauses.hpp"

#include <algorithm>
#include <stdexcept>

#include <vyr/algorithms/tagging/QualityWindow.hpp>

namespace vyr::host {

namespace {

using algorithms::segmentation::FaceImageRegion;

// The middle of the smallest box that holds every face, relative to the image; the centre of
// the image when there is none.
cv::Point2f faceCentre(const algorithms::misc::ImageWrapper& image,
                       const std::string& faceSegmenter) {
  const auto faces = image.getImageRegions(faceSegmenter);
  if (faces.empty()) {
    return {0.5F, 0.5F};
  }
  float minX = 1.0F;
  float minY = 1.0F;
  float maxX = 0.0F;
  float maxY = 0.0F;
  for (const auto& region : faces) {
    const auto& face = dynamic_cast<const FaceImageRegion&>(*region);
    const auto upperLeft = face.getUpperLeft();
    minX = std::min(minX, upperLeft.first);
    maxX = std::max(maxX, upperLeft.first + face.getWidth());
    minY = std::min(minY, upperLeft.second);
    maxY = std::max(maxY, upperLeft.second + face.getHeight());
  }
  return {(minX + maxX) * 0.5F, (minY + maxY) * 0.5F};
}

}  // namespace

std::vector<float> causeStrengths(const cv::Mat& resized, const cv::Size& target,
                                  const algorithms::misc::ImageWrapper& image,
                                  const algorithms::neural_net_interface::NeuralNet& landscape,
                                  const algorithms::neural_net_interface::NeuralNet& portrait,
                                  const std::string& faceSegmenter, const std::string& layer,
                                  std::size_t count) {
  // The tagger's window; the faces are read only when one has to be cut.
  cv::Mat input = resized;
  if (resized.cols > target.width || resized.rows > target.height) {
    input = resized(algorithms::tagging::qualityNetworkWindow(resized.size(), target,
                                                              faceCentre(image, faceSegmenter)));
  }
  const auto& network = resized.cols >= resized.rows ? landscape : portrait;
  const auto outputs = network.forward(algorithms::neural_net_interface::InputData(input.clone()),
                                       {layer}, boost::none);
  const auto values = outputs.at(layer)->flatten();
  if (values.empty() || values.front().size() < count) {
    throw std::runtime_error("the network's layer \"" + layer + "\" has fewer than " +
                             std::to_string(count) + " cause values");
  }
  return {values.front().begin(), values.front().begin() + static_cast<std::ptrdiff_t>(count)};
}

}  // namespace vyr::host
