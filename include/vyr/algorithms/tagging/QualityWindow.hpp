#pragma once

#include <opencv2/core/types.hpp>

#include <vyr/Export.hpp>

// Failures: none.

namespace vyr::algorithms::tagging {

/// The part of an image resized to cover `target` that the image-quality tagger feeds its
/// network: the whole image when it is no larger than `target`, otherwise the window of the
/// target size whose middle lies as close to `centre` (relative to the image size: the middle of
/// the faces, or (0.5, 0.5)) as the image's ends allow. Along the axis that exceeds its target,
/// the start is p = centre × length rounded half away from zero, clamped so that the window
/// stays inside, minus half the target rounded up; a centre that is not a number counts as the
/// lower end. When both axes exceed their targets, the rows are cut and every column kept.
VYR_EXPORT cv::Rect qualityNetworkWindow(const cv::Size& resized, const cv::Size& target,
                                         const cv::Point2f& centre);

}  // namespace vyr::algorithms::tagging
