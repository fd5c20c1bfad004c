#pragma once

#include <opencv2/core/types.hpp>

namespace vyr::host {

/// The window that the image-quality tagger cuts out of its cover resize of an image, of size
/// `cover`, for a network input of size `target`, around `centre` (the middle of the faces,
/// relative to the image), as a part of the image relative to its size like the face boxes.
cv::Rect2f relativeNetworkWindow(const cv::Size& cover, const cv::Size& target,
                                 const cv::Point2f& centre);

}  // namespace vyr::host
