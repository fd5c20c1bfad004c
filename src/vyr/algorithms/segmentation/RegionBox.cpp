#include "vyr/algorithms/segmentation/RegionBox.hpp"

#include <cmath>

#include <vyr/algorithms/ip/RegionOfInterest.hpp>

namespace vyr::algorithms::segmentation::region_box {

namespace {

constexpr float ROTATION_TOLERANCE = 1e-6f;

int floorToPixel(float value) { return static_cast<int>(std::floor(value)); }

}  // namespace

float reducedAngle(float angle) { return std::fmod(angle, 360.0f); }

bool isRotated(float angle) { return std::fabs(angle) > ROTATION_TOLERANCE; }

std::pair<float, float> centerFromUpperLeft(const std::pair<float, float>& upperLeft, float width,
                                            float height) {
  return {upperLeft.first + width * 0.5f, upperLeft.second + height * 0.5f};
}

std::pair<float, float> upperLeftFromCenter(const std::pair<float, float>& center, float width,
                                            float height) {
  return {center.first - width * 0.5f, center.second - height * 0.5f};
}

cv::Mat boxRoi(const cv::Mat& image, const std::pair<float, float>& center, float width,
               float height, float angle) {
  if (isRotated(angle)) {
    return getRotatedRectangularRoi(image, center, width, height, angle);
  }
  const float cols = static_cast<float>(image.cols);
  const float rows = static_cast<float>(image.rows);
  const cv::Rect box(floorToPixel((center.first - width * 0.5f) * cols),
                     floorToPixel((center.second - height * 0.5f) * rows),
                     floorToPixel(width * cols), floorToPixel(height * rows));
  return ip::regionOfInterest(image, box);
}

cv::Mat getRotatedRectangularRoi(const cv::Mat& image, const std::pair<float, float>& center,
                                 float width, float height, float angle) {
  if (width <= 0.0f || height <= 0.0f) {
    return cv::Mat();
  }
  const float cols = static_cast<float>(image.cols);
  const float rows = static_cast<float>(image.rows);
  const cv::RotatedRect rect(
      cv::Point2f(std::floor(center.first * cols), std::floor(center.second * rows)),
      cv::Size2f(std::floor(width * cols), std::floor(height * rows)), angle);
  return ip::regionOfInterest(image, rect, 1.0f).first;
}

}  // namespace vyr::algorithms::segmentation::region_box
