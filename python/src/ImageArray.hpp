#pragma once

#include <nanobind/ndarray.h>
#include <opencv2/core.hpp>

namespace vyr::python {

/// The order of the colour channels along an array's last axis.
enum class ChannelOrder { RGB, BGR };

/// A NumPy array as the image the tagger rates, which is BGR: uint8 of shape (height, width, 3)
/// in the given channel order or (height, width) grey, any strides, at most as many pixels as a
/// file is decoded with. The pixels are shared when the array is BGR or grey and its rows lie
/// one after the other without overlapping, else copied. Throws nanobind::value_error saying
/// what was expected and what was given, before any pixel is read.
cv::Mat imageFromArray(const nanobind::ndarray<nanobind::ro>& array, ChannelOrder order);

}  // namespace vyr::python
