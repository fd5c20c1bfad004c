#include "AlphaOverWhite.hpp"

#include <vector>

namespace vyr::host {

cv::Mat overWhite(const cv::Mat& bgra) {
  const double white = bgra.depth() == CV_16U ? 65535.0 : 255.0;
  std::vector<cv::Mat> channels;
  cv::split(bgra, channels);
  cv::Mat opacity;
  channels[3].convertTo(opacity, CV_32F, 1.0 / white);
  cv::Mat transparency = 1.0 - opacity;
  std::vector<cv::Mat> laid(3);
  for (int channel = 0; channel < 3; ++channel) {
    cv::Mat colour;
    channels[static_cast<std::size_t>(channel)].convertTo(colour, CV_32F);
    cv::Mat composite = colour.mul(opacity) + transparency * white;
    composite.convertTo(laid[static_cast<std::size_t>(channel)], bgra.depth());
  }
  cv::Mat bgr;
  cv::merge(laid, bgr);
  return bgr;
}

}  // namespace vyr::host
