#pragma once

#include <optional>
#include <vector>

#include <opencv2/core.hpp>

namespace vyr::host {

/// Where the detail view rates a photograph of `imageSize` pixels at its own resolution: up to
/// `count` windows of `window` pixels that do not overlap. The first is the subject's:
/// centred on `subject` (in the photograph's pixels, the middle of its largest face) or, without
/// one, where the photograph's structure is strongest: the gradient's size of `guide` (a copy of
/// the whole photograph at any scale) smoothed over a sixteenth of the window, summed over the
/// window, a measure that a miss of focus hardly changes, so that a blurred subject keeps its
/// window (qualityDetailWindow where the guide is flat). Each next one is at the most detailed
/// place left (the guide's absolute difference to its 3 x 3 mean, summed over the window), among
/// the windows that overlap none of those taken; fewer when no such window is left. Both measures
/// look at every quarter window and at the far ends and take the first largest in row order. Throws std::invalid_argument
/// for an empty guide or a window larger than the photograph.
std::vector<cv::Rect> placeDetailWindows(const cv::Mat& guide, const cv::Size& imageSize,
                                         const cv::Size& window,
                                         const std::optional<cv::Point2f>& subject,
                                         unsigned int count);

}  // namespace vyr::host
