#include <vyr/algorithms/tagging/NetworkWindow.hpp>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <vector>

#include <vyr/algorithms/segmentation/FaceImageRegion.hpp>

namespace vyr::algorithms::tagging {

namespace {

using segmentation::FaceImageRegion;
using segmentation::ImageRegion;

// The middle of the smallest box that holds every face, in coordinates relative to the image;
// the image centre when there are no faces. Faces reaching outside the image are not clipped.
cv::Point2f faceCentre(const std::vector<std::shared_ptr<const ImageRegion>>& faces,
                       const std::string& segmenter) {
  if (faces.empty()) {
    return {0.5F, 0.5F};
  }
  float minX = 1.0F;
  float minY = 1.0F;
  float maxX = 0.0F;
  float maxY = 0.0F;
  for (const auto& region : faces) {
    const auto* face = dynamic_cast<const FaceImageRegion*>(region.get());
    if (face == nullptr) {
      throw std::runtime_error("TaggerImageQuality: Region of segmenter " + segmenter +
                               " is not a face region");
    }
    const auto upperLeft = face->getUpperLeft();
    minX = std::min(minX, upperLeft.first);
    maxX = std::max(maxX, upperLeft.first + face->getWidth());
    minY = std::min(minY, upperLeft.second);
    maxY = std::max(maxY, upperLeft.second + face->getHeight());
  }
  return {(minX + maxX) * 0.5F, (minY + maxY) * 0.5F};
}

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

}  // namespace

// The portrait network takes the transposed input of the landscape network, so both target
// sizes come from the landscape input.
cv::Size networkInputSize(const cv::Size& landscapeInput, double aspectRatio) {
  const int big = std::max(landscapeInput.width, landscapeInput.height);
  const int small = std::min(landscapeInput.width, landscapeInput.height);
  if (aspectRatio >= 1.0) {
    return {big, small};
  }
  return {small, big};
}

// The whole image when it already fits, otherwise a window around the faces. The cover resize
// makes one side equal to its target, so at most one of the two windows applies; each is placed
// in the resized image itself.
cv::Rect networkWindow(const cv::Size& resized, const cv::Size& target,
                       const misc::ImageWrapper& image, const std::string& faceSegmenter) {
  cv::Rect window(0, 0, resized.width, resized.height);
  if (resized.width <= target.width && resized.height <= target.height) {
    return window;
  }
  const cv::Point2f centre = faceCentre(image.getImageRegions(faceSegmenter), faceSegmenter);
  if (resized.width > target.width) {
    window = cv::Rect(windowStart(centre.x, resized.width, target.width), 0, target.width,
                      resized.height);
  }
  if (resized.height > target.height) {
    window = cv::Rect(0, windowStart(centre.y, resized.height, target.height), resized.width,
                      target.height);
  }
  return window;
}

}  // namespace vyr::algorithms::tagging
