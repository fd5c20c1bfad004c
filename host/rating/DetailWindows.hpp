#pragma once

#include <optional>
#include <vector>

#include <opencv2/core.hpp>

namespace vyr::host {

/// Where the detail view rates a photograph of `imageSize` pixels at its own resolution: up to
/// `count` windows of `window` pixels that do not overlap. The first is the subject's:
/// centred on `subject` (in the photograph's pixels, the middle of its largest face) or, without
/// one, at its most detailed place (qualityDetailWindow on `guide`, a copy of the whole
/// photograph at any scale). Each next one is at the most detailed place left, by the same
/// measure (the guide's absolute difference to its 3 x 3 mean, summed over the window, at every
/// quarter window and at the far ends, the first largest in row order), among the windows that
/// overlap none of those taken; fewer when no such window is left. Throws std::invalid_argument
/// for an empty guide or a window larger than the photograph.
std::vector<cv::Rect> placeDetailWindows(const cv::Mat& guide, const cv::Size& imageSize,
                                         const cv::Size& window,
                                         const std::optional<cv::Point2f>& subject,
                                         unsigned int count);

}  // namespace vyr::host
