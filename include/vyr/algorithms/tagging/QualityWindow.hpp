#pragma once

#include <optional>
#include <string>

#include <opencv2/core/mat.hpp>
#include <opencv2/core/types.hpp>

#include <vyr/Export.hpp>
#include <vyr/algorithms/misc/ImageWrapper.hpp>

// Failures: qualityFaceCentre throws std::runtime_error, qualityDetailWindow
// std::invalid_argument; the others throw nothing.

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

/// The window of `window` pixels of an image of `imageSize` pixels in which a detail view judges
/// focus and noise at the image's own resolution: centred on `subject` (in the image's pixels,
/// for example the middle of its largest face) as far as the image's ends allow; without one,
/// at the place of most detail in `guide`, a copy of the whole image at any scale (8-bit, one or
/// three channels): the sum over the window, scaled to the guide, of each pixel's absolute
/// difference to its 3 x 3 mean, at every step of a quarter window and at the far ends, the
/// first largest in row order; the centred window when the guide has no detail. Throws
/// std::invalid_argument for an empty guide or a window larger than the image.
VYR_EXPORT cv::Rect qualityDetailWindow(const cv::Mat& guide, const cv::Size& imageSize,
                                        const cv::Size& window,
                                        const std::optional<cv::Point2f>& subject);

}  // namespace vyr::algorithms::tagging
