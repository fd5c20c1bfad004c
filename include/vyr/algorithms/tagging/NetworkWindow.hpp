#pragma once

#include <string>

#include <opencv2/core.hpp>

#include <vyr/Export.hpp>
#include <vyr/algorithms/misc/ImageWrapper.hpp>

namespace vyr::algorithms::tagging {

/// The size that the image-quality tagger brings an image of the given aspect ratio (width over
/// height) to: the landscape network's input, transposed for a portrait image. A ratio that is
/// not a number counts as portrait.
VYR_EXPORT cv::Size networkInputSize(const cv::Size& landscapeInput, double aspectRatio);

/// The part of the cover-resized image, of size `resized`, that the image-quality tagger hands
/// its network for a `target` input: all of it when it fits, otherwise a window of the target
/// size whose middle is as close to the middle of the faces of `faceSegmenter` in `image` as the
/// edges allow (the image's middle without faces). The faces are read only when a window is
/// cut. Throws std::runtime_error "TaggerImageQuality: " when a region of the face segmenter is
/// not a face region.
VYR_EXPORT cv::Rect networkWindow(const cv::Size& resized, const cv::Size& target,
                                  const misc::ImageWrapper& image,
                                  const std::string& faceSegmenter);

}  // namespace vyr::algorithms::tagging
