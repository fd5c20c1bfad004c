/*
 * Takes the pixel window from the tagger's own function, so that both agree, and divides it by the
 * cover's size, which must not be zero: x 100 in a cover 400 wide becomes 0.25.
 */
#include "NetworkWindow.hpp"

#include <vyr/algorithms/tagging/QualityWindow.hpp>

namespace vyr::host {

cv::Rect2f relativeNetworkWindow(const cv::Size& cover, const cv::Size& target,
                                 const cv::Point2f& centre) {
  const cv::Rect window = algorithms::tagging::qualityNetworkWindow(cover, target, centre);
  const auto width = static_cast<float>(cover.width);
  const auto height = static_cast<float>(cover.height);
  return {static_cast<float>(window.x) / width, static_cast<float>(window.y) / height,
          static_cast<float>(window.width) / width, static_cast<float>(window.height) / height};
}

}  // namespace vyr::host
