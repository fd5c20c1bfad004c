#pragma once

#include <string>
#include <vector>

#include <vyr/vyr.hpp>

namespace vyr::host {

/// The strengths, each in [0, 1], that the quality network gives the causes of low quality in
/// its output `layer`, one value per cause. The tagger reads only the score, so the host runs
/// the network once more on the same input the tagger rates: `resized`, the tagger's cover of
/// `target` (the input of `landscape`, transposed for a portrait image), cut to `target` around
/// the faces that `faceSegmenter` added to `image`, else around the centre; a portrait cover is
/// rated by `portrait`. Throws std::runtime_error for a layer with fewer than `count` values.
std::vector<float> causeStrengths(const cv::Mat& resized, const cv::Size& target,
                                  const algorithms::misc::ImageWrapper& image,
                                  const algorithms::neural_net_interface::NeuralNet& landscape,
                                  const algorithms::neural_net_interface::NeuralNet& portrait,
                                  const std::string& faceSegmenter, const std::string& layer,
                                  std::size_t count);

}  // namespace vyr::host
