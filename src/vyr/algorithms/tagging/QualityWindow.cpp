#include <vyr/algorithms/tagging/QualityWindow.hpp>

#include <algorithm>
#include <cmath>

#include <vyr/algorithms/segmentation/FaceImageRegion.hpp>

#include "vyr/error_handling/UnitErrors.hpp"

namespace vyr::algorithms::tagging {

namespace {

// First index of a window of `window` elements out of `length` whose middle is as close to the
// relative position `centre` as the ends allow: p = centre * length rounded half away from
// zero, start = min(max(p, half), length - window + half) - half with half = ceil(window / 2).
// Both bounds are integers, so clamping before the rounding gives the same start while keeping
// faces far outside the image (and a centre that is not a number, taken as the lower end) from
// overflowing the conversion to an integer.
int windowStart(float centre, int length, int window) {
  const int half = static_cast<int>(std::ceil(static_cast<double>(window) * 0.5));
  const auto lower = static_cast<float>(half);
  const auto upper = static_cast<float>(length - window + half);
  float position = centre * static_cast<float>(length);
  if (!(position >= lower)) {
    position = lower;
  }
  position = std::min(position, upper);
  return static_cast<int>(std::lround(position)) - half;
}

constexpr error_handling::UnitErrors ERRORS{"TaggerImageQuality: "};

}  // namespace

cv::Rect qualityNetworkWindow(const cv::Size& resized, const cv::Size& target,
                              const cv::Point2f& centre) {
  // The cover resize makes one side equal to its target, so at most one window applies.
  if (resized.height > target.height) {
    return {0, windowStart(centre.y, resized.height, target.height), resized.width, target.height};
  }
  if (resized.width > target.width) {
    return {windowStart(centre.x, resized.width, target.width), 0, target.width, resized.height};
  }
  return {0, 0, resized.width, resized.height};
}

// The portrait network takes the transposed input of the landscape network, so both target
// sizes come from the landscape input.
cv::Size qualityNetworkInputSize(const cv::Size& landscapeInput, double aspectRatio) {
  const int big = std::max(landscapeInput.width, landscapeInput.height);
  const int small = std::min(landscapeInput.width, landscapeInput.height);
  if (aspectRatio >= 1.0) {
    return {big, small};
  }
  return {small, big};
}

cv::Point2f qualityFaceCentre(const misc::ImageWrapper& image, const std::string& faceSegmenter) {
  const auto faces = image.getImageRegions(faceSegmenter);
  if (faces.empty()) {
    return {0.5F, 0.5F};
  }
  float minX = 1.0F;
  float minY = 1.0F;
  float maxX = 0.0F;
  float maxY = 0.0F;
  for (const auto& region : faces) {
    const auto* face = dynamic_cast<const segmentation::FaceImageRegion*>(region.get());
    if (face == nullptr) {
      throw ERRORS.runtimeError("Region of segmenter " + faceSegmenter + " is not a face region");
    }
    const auto upperLeft = face->getUpperLeft();
    minX = std::min(minX, upperLeft.first);
    maxX = std::max(maxX, upperLeft.first + face->getWidth());
    minY = std::min(minY, upperLeft.second);
    maxY = std::max(maxY, upperLeft.second + face->getHeight());
  }
  return {(minX + maxX) * 0.5F, (minY + maxY) * 0.5F};
}

}  // namespace vyr::algorithms::tagging
