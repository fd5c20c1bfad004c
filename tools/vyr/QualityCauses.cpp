/*
 * Runs the quality network on the window of the image that the tagger rates and returns the first
 * values of one named output layer. The window is cut first, then the network is picked by
 * orientation, and the layer's size is checked before values are copied out.
 */
#include "QualityCauses.hpp"

#include <algorithm>
#include <stdexcept>

#include <vyr/algorithms/tagging/QualityWindow.hpp>

namespace vyr::host {

std::vector<float> causeStrengths(const cv::Mat& resized, const cv::Size& target,
                                  const algorithms::misc::ImageWrapper& image,
                                  const algorithms::neural_net_interface::NeuralNet& landscape,
                                  const algorithms::neural_net_interface::NeuralNet& portrait,
                                  const std::string& faceSegmenter, const std::string& layer,
                                  std::size_t count) {
  // The tagger's window; the faces are read only when one has to be cut.
  cv::Mat input = resized;
  if (resized.cols > target.width || resized.rows > target.height) {
    input = resized(algorithms::tagging::qualityNetworkWindow(
        resized.size(), target, algorithms::tagging::qualityFaceCentre(image, faceSegmenter)));
  }
  // A square image counts as landscape.
  const auto& network = resized.cols >= resized.rows ? landscape : portrait;
  // A cut window is only a view into `resized`; the clone gives the network a continuous matrix of
  // its own.
  const auto outputs = network.forward(algorithms::neural_net_interface::InputData(input.clone()),
                                       {layer}, boost::none);
  const auto values = outputs.at(layer)->flatten();
  // Extra values are allowed and dropped: for a `count` of 5, a layer of 8 gives its first 5.
  if (values.empty() || values.front().size() < count) {
    throw std::runtime_error("the network's layer \"" + layer + "\" has fewer than " +
                             std::to_string(count) + " cause values");
  }
  return {values.front().begin(), values.front().begin() + static_cast<std::ptrdiff_t>(count)};
}

}  // namespace vyr::host
