#include <vyr/algorithms/tagging/QualityWindow.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

#include <opencv2/imgproc.hpp>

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

// The starts of a window of `window` out of `length` a quarter window apart, and the far end.
std::vector<int> gridStarts(int length, int window) {
  std::vector<int> starts;
  const int step = std::max(1, window / 4);
  for (int start = 0; start < length - window; start += step) {
    starts.push_back(start);
  }
  starts.push_back(std::max(0, length - window));
  return starts;
}

// The guide's detail: each pixel's absolute difference to its 3 x 3 mean, of the grey guide.
cv::Mat detailOf(const cv::Mat& guide) {
  cv::Mat grey;
  if (guide.channels() == 3) {
    cv::cvtColor(guide, grey, cv::COLOR_BGR2GRAY);
  } else {
    grey = guide;
  }
  cv::Mat values;
  grey.convertTo(values, CV_32F);
  cv::Mat mean;
  cv::blur(values, mean, cv::Size(3, 3), cv::Point(-1, -1), cv::BORDER_REFLECT);
  return cv::abs(values - mean);
}

int clampedStart(double start, int length, int window) {
  return std::clamp(static_cast<int>(std::lround(start)), 0, length - window);
}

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

cv::Rect qualityDetailWindow(const cv::Mat& guide, const cv::Size& imageSize,
                             const cv::Size& window, const std::optional<cv::Point2f>& subject) {
  if (guide.empty()) {
    throw ERRORS.invalidArgument("qualityDetailWindow: the guide is empty");
  }
  if (window.width > imageSize.width || window.height > imageSize.height || window.empty()) {
    throw ERRORS.invalidArgument(
        "qualityDetailWindow: a window of " + std::to_string(window.width) + " x " +
        std::to_string(window.height) + " does not fit an image of " +
        std::to_string(imageSize.width) + " x " + std::to_string(imageSize.height));
  }
  const auto centredOn = [&](double x, double y) {
    return cv::Rect(clampedStart(x - window.width / 2.0, imageSize.width, window.width),
                    clampedStart(y - window.height / 2.0, imageSize.height, window.height),
                    window.width, window.height);
  };
  if (subject) {
    return centredOn(subject->x, subject->y);
  }
  const double scaleX = static_cast<double>(guide.cols) / imageSize.width;
  const double scaleY = static_cast<double>(guide.rows) / imageSize.height;
  const int width = std::clamp(static_cast<int>(std::lround(window.width * scaleX)), 1, guide.cols);
  const int height =
      std::clamp(static_cast<int>(std::lround(window.height * scaleY)), 1, guide.rows);
  cv::Mat sums;
  cv::integral(detailOf(guide), sums, CV_64F);
  double most = 0.0;
  cv::Point best(-1, -1);
  for (const int y : gridStarts(guide.rows, height)) {
    for (const int x : gridStarts(guide.cols, width)) {
      const double sum = sums.at<double>(y + height, x + width) - sums.at<double>(y, x + width) -
                         sums.at<double>(y + height, x) + sums.at<double>(y, x);
      if (sum > most) {
        most = sum;
        best = {x, y};
      }
    }
  }
  if (best.x < 0) {
    return centredOn(imageSize.width / 2.0, imageSize.height / 2.0);
  }
  return {clampedStart(best.x / scaleX, imageSize.width, window.width),
          clampedStart(best.y / scaleY, imageSize.height, window.height), window.width,
          window.height};
}

}  // namespace vyr::algorithms::tagging
