#pragma once

#include <opencv2/core.hpp>

#include <vyr/Export.hpp>
#include <vyr/algorithms/misc/ImageRequests.hpp>

// Failures: std::runtime_error whose message names the function ("ImageWrapper::resize(): ",
// "resizeHQ: ", "centerCrop(): ", "pad(): ", "normalize(): "): an unknown method, a size of 0, a
// crop larger or a pad smaller than the image, more than 4 channels. What OpenCV itself rejects
// surfaces as cv::Exception.

namespace vyr::algorithms::misc {

/// Brings `source` to `target` by `method` (plain, letterbox, high-quality, cover or
/// high-quality cover). Letterbox and cover keep the aspect ratio, so their result may be larger
/// than `target` on one side.
VYR_EXPORT void resize(const cv::Mat& source, cv::Mat& destination, cv::Size target,
                       const ResizeMethod& method);

/// The size `resize` gives `source_size` for `target` and `method`, computed without resizing and
/// in double precision (so that it cannot overflow), for refusing a request before its pixels
/// are allocated. Throws as `resize` does for an unknown method or a cover that cannot be made.
VYR_EXPORT cv::Size2d resizedSize(cv::Size sourceSize, cv::Size target, const ResizeMethod& method);

/// High-quality resize: halves each axis while it stays more than twice its final
/// length, then finishes bicubically. With a 0 x 0 `target` the final size is the source's
/// scaled by `fx` and `fy`, rounded half away from zero.
VYR_EXPORT void resizeHQ(const cv::Mat& source, cv::Mat& destination, cv::Size target, double fx,
                         double fy);

/// Copies the centred `width` x `height` window of `source`; returns it in source coordinates.
VYR_EXPORT cv::Rect centerCrop(const cv::Mat& source, cv::Mat& destination, const int& width,
                               const int& height);

/// Extends `source` to `width` x `height` with black columns on the right and black rows at the
/// bottom.
VYR_EXPORT void pad(const cv::Mat& source, cv::Mat& destination, const int& width,
                    const int& height);

/// Per channel i: (source - mean[i]) / standardDeviation[i], in the source's element type.
VYR_EXPORT void normalize(const cv::Mat& source, cv::Mat& destination, cv::Scalar mean,
                          cv::Scalar standardDeviation);

}  // namespace vyr::algorithms::misc
