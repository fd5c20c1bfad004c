#pragma once

#include <opencv2/core.hpp>

namespace vyr::host {

/// An 8- or 16-bit BGRA image laid over white, as a viewer shows it on a white page: BGR of the
/// same depth. Transparent pixels keep no colour of their own, which often is black or noise.
cv::Mat overWhite(const cv::Mat& bgra);

}  // namespace vyr::host
