#include "ReducedCopy.hpp"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

namespace vyr::host {

cv::Mat reducedCopy(const cv::Mat& image, int longerSide) {
  // A nearest-neighbour pass reads only the pixels it keeps, and the area pass at an exact
  // factor of 4 takes OpenCV's fast path.
  constexpr int SAMPLES_PER_SIDE = 4;
  const int imageLongerSide = std::max(image.cols, image.rows);
  if (imageLongerSide <= longerSide) {
    return image;
  }
  const double scale = static_cast<double>(longerSide) / imageLongerSide;
  const cv::Size target(std::max(1, static_cast<int>(std::lround(image.cols * scale))),
                        std::max(1, static_cast<int>(std::lround(image.rows * scale))));
  if (imageLongerSide < SAMPLES_PER_SIDE * longerSide) {
    cv::Mat result;
    cv::resize(image, result, target, 0.0, 0.0, cv::INTER_AREA);
    return result;
  }
  cv::Mat sampled;
  cv::resize(image, sampled, target * SAMPLES_PER_SIDE, 0.0, 0.0, cv::INTER_NEAREST);
  cv::Mat result;
  cv::resize(sampled, result, target, 0.0, 0.0, cv::INTER_AREA);
  return result;
}

}  // namespace vyr::host
