#pragma once

#include <opencv2/core/mat.hpp>

namespace vyr::algorithms::neural_net_interface::implementation_wrapper {

/// Writes the interleaved `image` as 32-bit floats, values unchanged, into `planes`: one full
/// rows x cols plane per channel, in the image's channel order, one after another. The float
/// copy of an image of another depth is the only intermediate.
void writeImageAsPlanes(const cv::Mat& image, float* planes);

}  // namespace vyr::algorithms::neural_net_interface::implementation_wrapper
