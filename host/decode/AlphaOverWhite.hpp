#pragma once

#include <opencv2/core.hpp>

namespace vyr::host {

/// An 8- or 16-bit image with an alpha channel (grey and alpha, or BGRA) laid over white, as a
/// viewer shows it on a white page: BGR of the same depth. Transparent pixels keep no colour of
/// their own, which often is black or noise. An image without alpha is returned as it is.
cv::Mat laidOverWhite(const cv::Mat& image);

}  // namespace vyr::host
