#pragma once

#include <nanobind/ndarray.h>
#include <opencv2/core.hpp>

namespace vyr::python {

/// A NumPy array as the image the tagger rates: uint8 of shape (height, width, 3) in BGR order
/// or (height, width) grey, any strides. The pixels are shared when each row is contiguous,
/// else copied. Throws nanobind::value_error saying what was expected and what was given.
cv::Mat imageFromArray(const nanobind::ndarray<nanobind::ro>& array);

}  // namespace vyr::python
