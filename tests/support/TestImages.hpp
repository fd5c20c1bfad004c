#pragma once

#include <cstdint>

#include <opencv2/core.hpp>

namespace vyr::test {

/// Uniform noise over the whole 8-bit range; the same seed gives the same pixels.
inline cv::Mat noiseImage(cv::Size size, int type, std::uint64_t seed) {
  cv::Mat image(size, type);
  cv::RNG generator(seed);
  generator.fill(image, cv::RNG::UNIFORM, 0, 256);
  return image;
}

/// Whether two images have the same size, type and every element.
inline bool identical(const cv::Mat& first, const cv::Mat& second) {
  return first.size() == second.size() && first.type() == second.type() &&
         cv::norm(first, second, cv::NORM_INF) == 0;
}

}  // namespace vyr::test
