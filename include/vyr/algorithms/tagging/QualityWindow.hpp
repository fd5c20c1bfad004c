#pragma once

#include <string>

#include <opencv2/core/types.hpp>

#include <vyr/Export.hpp>
#include <vyr/algorithms/misc/ImageWrapper.hpp>

// Failures: qualityFaceCentre throws std::runtime_error; the others throw nothing.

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

/// The size that the image-quality tagger brings an image of the given aspect ratio (width over
/// height) to: the landscape network's input, transposed for a portrait image. A ratio that is
/// not a number counts as portrait.
VYR_EXPORT cv::Size qualityNetworkInputSize(const cv::Size& landscapeInput, double aspectRatio);

/// The centre that qualityNetworkWindow places the window around: the middle of the smallest
/// box that holds every region of `faceSegmenter` in `image`, relative to the image, or (0.5,
/// 0.5) when there is none. Faces reaching outside the image are not clipped. Throws
/// std::runtime_error "TaggerImageQuality: Region of segmenter NAME is not a face region".
VYR_EXPORT cv::Point2f qualityFaceCentre(const misc::ImageWrapper& image,
                                         const std::string& faceSegmenter);

}  // namespace vyr::algorithms::tagging
