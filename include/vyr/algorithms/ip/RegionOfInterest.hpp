#pragma once

#include <utility>

#include <opencv2/core.hpp>

#include <vyr/Export.hpp>

namespace vyr::algorithms::ip {

/// The pixels of the box bb: a view sharing img's pixels when the box lies inside the image, a
/// new box-sized matrix padded with zeros where it reaches outside. Throws std::invalid_argument
/// when a box of positive size lies wholly outside the image.
VYR_EXPORT cv::Mat regionOfInterest(const cv::Mat& img, const cv::Rect_<int>& bb);

/// The upright cut-out of rect enlarged by expansion about its centre, as a new matrix, and the
/// 2x3 CV_64F transform from image pixels to cut-out pixels. Throws std::runtime_error for an
/// expansion that is not greater than zero.
VYR_EXPORT std::pair<cv::Mat, cv::Mat> regionOfInterest(const cv::Mat& img,
                                                        const cv::RotatedRect& rect,
                                                        float expansion);

}  // namespace vyr::algorithms::ip
