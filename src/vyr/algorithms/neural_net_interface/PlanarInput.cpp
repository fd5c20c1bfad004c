#include "vyr/algorithms/neural_net_interface/PlanarInput.hpp"

#include <cstddef>
#include <vector>

#include <opencv2/core.hpp>

namespace vyr::algorithms::neural_net_interface::implementation_wrapper {

void writeImageAsPlanes(const cv::Mat& image, float* planes) {
  cv::Mat floating = image;
  if (image.depth() != CV_32F) {
    image.convertTo(floating, CV_32F);
  }
  const std::size_t planeSize = image.total();
  std::vector<cv::Mat> channels;
  channels.reserve(static_cast<std::size_t>(image.channels()));
  for (int channel = 0; channel < image.channels(); ++channel) {
    channels.emplace_back(image.rows, image.cols, CV_32F,
                          planes + static_cast<std::size_t>(channel) * planeSize);
  }
  // The targets already have the image's size and type, so split writes into them in place.
  cv::split(floating, channels.data());
}

}  // namespace vyr::algorithms::neural_net_interface::implementation_wrapper
