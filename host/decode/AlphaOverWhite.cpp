/*
 * Blends each colour channel with white in floating point, weighted by alpha, and drops the alpha
 * channel.
 */
#include "AlphaOverWhite.hpp"

#include <vector>

namespace vyr::host {

cv::Mat laidOverWhite(const cv::Mat& image) {
  if (image.channels() != 2 && image.channels() != 4) {
    return image;
  }
  const double white = image.depth() == CV_16U ? 65535.0 : 255.0;
  std::vector<cv::Mat> channels;
  cv::split(image, channels);
  // Grey and alpha: the grey channel stands for blue, green and red.
  if (channels.size() == 2) {
    channels = {channels[0], channels[0], channels[0], channels[1]};
  }
  cv::Mat opacity;
  // Scales alpha to 0 to 1, whatever the depth.
  channels[3].convertTo(opacity, CV_32F, 1.0 / white);
  const cv::Mat transparency = 1.0 - opacity;
  std::vector<cv::Mat> laid(3);
  for (std::size_t channel = 0; channel < 3; ++channel) {
    cv::Mat colour;
    channels[channel].convertTo(colour, CV_32F);
    // Black at alpha 128 of 255 has opacity 0.502 and becomes 0.498 * 255, about 127; convertTo
    // then rounds to the image's depth.
    const cv::Mat composite = colour.mul(opacity) + transparency * white;
    composite.convertTo(laid[channel], image.depth());
  }
  cv::Mat bgr;
  cv::merge(laid, bgr);
  return bgr;
}

}  // namespace vyr::host
