/*
 * Converts boxes given as fractions of the image size into pixels and cuts them out. boxRoi sends
 * a turned box to getRotatedRectangularRoi and builds an integer rectangle for the rest; both
 * routes end in ip::regionOfInterest. Before that, the inputs must be finite and each pixel value
 * must stay within PIXEL_LIMIT, otherwise std::invalid_argument is thrown.
 */
#include "vyr/algorithms/segmentation/RegionBox.hpp"

#include <cmath>
#include <stdexcept>

#include <vyr/algorithms/ip/RegionOfInterest.hpp>

namespace vyr::algorithms::segmentation::region_box {

namespace {

constexpr float ROTATION_TOLERANCE = 1e-6f;

// Region text may carry any float. A pixel coordinate beyond 2^30, where the cut-out's int
// arithmetic (a position plus a size) could overflow, or NaN names no pixel of any image.
constexpr float PIXEL_LIMIT = 1073741824.0f;

// Flooring differs from a plain cast below zero: -0.5 becomes -1, not 0, so a box starting left of
// the image keeps its offset.
float flooredPixel(float value) {
  const float floored = std::floor(value);
  // The negated comparison also catches NaN, for which <= is false. Finite inputs still need this
  // test, because their product with the image size can be too large or overflow to infinity.
  if (!(std::fabs(floored) <= PIXEL_LIMIT)) {
    throw std::invalid_argument("ImageRegion::getRoi: region coordinates lie beyond any pixel");
  }
  return floored;
}

int floorToPixel(float value) { return static_cast<int>(flooredPixel(value)); }

// Checked before anything else, so that NaN and infinities fail alike wherever they stand: a NaN
// angle would otherwise pass for an unturned box.
void requireFinite(const std::pair<float, float>& center, float width, float height, float angle) {
  for (const float value : {center.first, center.second, width, height, angle}) {
    if (!std::isfinite(value)) {
      throw std::invalid_argument("ImageRegion::getRoi: region coordinates are not finite numbers");
    }
  }
}

}  // namespace

float reducedAngle(float angle) { return std::fmod(angle, 360.0f); }

// Expects a reduced angle: 360 passed directly counts as turned, while reducedAngle(360) gives 0
// and does not.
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
  requireFinite(center, width, height, angle);
  if (isRotated(angle)) {
    return getRotatedRectangularRoi(image, center, width, height, angle);
  }
  const float cols = static_cast<float>(image.cols);
  const float rows = static_cast<float>(image.rows);
  // In a 200 by 100 image, centre (0.5, 0.5) with width 0.25 and height 0.5 gives x 75, y 25 and a
  // size of 50 by 50. Position and size are floored separately.
  const cv::Rect box(floorToPixel((center.first - width * 0.5f) * cols),
                     floorToPixel((center.second - height * 0.5f) * rows),
                     floorToPixel(width * cols), floorToPixel(height * rows));
  return ip::regionOfInterest(image, box);
}

cv::Mat getRotatedRectangularRoi(const cv::Mat& image, const std::pair<float, float>& center,
                                 float width, float height, float angle) {
  // Repeated here because this function can also be called without going through boxRoi.
  requireFinite(center, width, height, angle);
  if (width <= 0.0f || height <= 0.0f) {
    return cv::Mat();
  }
  const float cols = static_cast<float>(image.cols);
  const float rows = static_cast<float>(image.rows);
  // Here the centre is floored rather than the corner, since the box turns about it.
  const cv::RotatedRect rect(
      cv::Point2f(flooredPixel(center.first * cols), flooredPixel(center.second * rows)),
      cv::Size2f(flooredPixel(width * cols), flooredPixel(height * rows)), angle);
  return ip::regionOfInterest(image, rect, 1.0f).first;
}

}  // namespace vyr::algorithms::segmentation::region_box
