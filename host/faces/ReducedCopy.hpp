#pragma once

#include <opencv2/core.hpp>

namespace vyr::host {

/// The image scaled to `longerSide` pixels on its longer side with an average of its pixels,
/// or the image itself when it is not larger. Large reductions average 4 x 4 samples per
/// output pixel rather than every pixel: reading a whole camera-size image for a true area
/// average would cost a good part of its decoding time.
cv::Mat reducedCopy(const cv::Mat& image, int longerSide);

}  // namespace vyr::host
