#include <vyr/algorithms/ip/RotatedRectangle.hpp>

#include <array>
#include <cmath>
#include <stdexcept>

#include <opencv2/imgproc.hpp>

#include <vyr/algorithms/ip/AffineTransform.hpp>

#include "vyr/algorithms/ip/PixelRounding.hpp"

namespace vyr::algorithms::ip {

namespace {

// The float nearest pi; the corner conversions compute their angles in float throughout.
constexpr float PI_FLOAT = 3.14159274f;

std::array<cv::Point2f, 4> cornersOf(const cv::RotatedRect& r) {
  std::array<cv::Point2f, 4> corners;
  r.points(corners.data());
  return corners;
}

bool isRelative(float value) { return !(value < 0.0f || value > 1.0f); }

}  // namespace

cv::RotatedRect cvtRectToRotatedRect(const cv::Rect_<int>& r, float angle) {
  return cvtRectToRotatedRect(
      cv::Rect_<float>(static_cast<float>(r.x), static_cast<float>(r.y),
                       static_cast<float>(r.width), static_cast<float>(r.height)),
      angle);
}

cv::RotatedRect cvtRectToRotatedRect(const cv::Rect_<float>& r, float angle) {
  return cv::RotatedRect(cv::Point2f(r.x + r.width * 0.5f, r.y + r.height * 0.5f),
                         cv::Size2f(r.width, r.height), angle);
}

cv::RotatedRect twoPointsAngleToRotatedRect(const cv::Point_<float>& p1,
                                            const cv::Point_<float>& p2, float angle) {
  const cv::Point2f middle((p2.x - p1.x) * 0.5f + p1.x, (p2.y - p1.y) * 0.5f + p1.y);
  // Turning the corners back about the middle makes the rectangle axis-aligned, where its size
  // is the distance of the corners along each axis.
  const cv::Mat rotation = cv::getRotationMatrix2D(middle, static_cast<double>(angle), 1.0);
  const cv::Point2f q1 = transformPoint<float>(rotation, p1);
  const cv::Point2f q2 = transformPoint<float>(rotation, p2);
  return cv::RotatedRect(middle, cv::Size2f(std::fabs(q2.x - q1.x), std::fabs(q2.y - q1.y)), angle);
}

cv::RotatedRect twoPointsAngleToRotatedRectRelative(const cv::Point_<float>& p1,
                                                    const cv::Point_<float>& p2, float angle,
                                                    float aspectRatio) {
  // Turning is only meaningful where x and y share one unit, so x is stretched before and
  // shrunk back after.
  cv::RotatedRect result = twoPointsAngleToRotatedRect(
      cv::Point2f(p1.x * aspectRatio, p1.y), cv::Point2f(p2.x * aspectRatio, p2.y), angle);
  const float inverse = 1.0f / aspectRatio;
  result.center.x *= inverse;
  result.size.width *= inverse;
  return result;
}

cv::Point_<float> rotatedRectCenterToUpperLeft(float centerX, float centerY, float width,
                                               float height, float angle) {
  const float radians = angle * PI_FLOAT / 180.0f;
  const float sine = std::sin(radians);
  const float cosine = std::cos(radians);
  return cv::Point2f(centerX - (width * 0.5f) * cosine + (height * 0.5f) * sine,
                     centerY - (width * 0.5f) * sine - (height * 0.5f) * cosine);
}

cv::Point_<float> rotatedRectUpperLeftToCenter(float upperLeftX, float upperLeftY, float width,
                                               float height, float angle) {
  const float radians = angle * PI_FLOAT / 180.0f;
  const float sine = std::sin(radians);
  const float cosine = std::cos(radians);
  return cv::Point2f(upperLeftX + (width * 0.5f) * cosine - (height * 0.5f) * sine,
                     upperLeftY + (width * 0.5f) * sine + (height * 0.5f) * cosine);
}

cv::Rect_<int> boundingRect(cv::RotatedRect r) {
  // cv::boundingRect floors the extreme corners and adds one to their difference, which makes
  // a box with whole-pixel edges one pixel too large; pulling the edges in a little keeps it
  // its own box (as long as float can still hold the reduction, below 1024).
  if (r.angle == 0.0f) {
    r.size.width -= 1e-4f;
    r.size.height -= 1e-4f;
  }
  const std::array<cv::Point2f, 4> corners = cornersOf(r);
  return cv::boundingRect(std::vector<cv::Point2f>(corners.begin(), corners.end()));
}

void drawRotatedRect(cv::Mat& image, cv::RotatedRect r, cv::Scalar_<double> color, int thickness) {
  const std::array<cv::Point2f, 4> corners = cornersOf(r);
  for (std::size_t i = 0; i < corners.size(); ++i) {
    const cv::Point2f& from = corners[i];
    const cv::Point2f& to = corners[(i + 1) % corners.size()];
    cv::line(image, cv::Point(roundHalfToEven(from.x), roundHalfToEven(from.y)),
             cv::Point(roundHalfToEven(to.x), roundHalfToEven(to.y)), color, thickness, cv::LINE_8,
             0);
  }
}

cv::RotatedRect fitAxisRect(const std::vector<cv::Point_<int>>& points, cv::Mat& transform) {
  std::vector<cv::Point2f> transformed;
  transformed.reserve(points.size());
  for (const cv::Point& point : points) {
    transformed.push_back(transformPoint<float>(transform, cv::Point2f(point)));
  }
  const double angle = angleFromTransform(transform);
  const cv::Rect box = cv::boundingRect(transformed);
  cv::RotatedRect result(
      cv::Point2f(static_cast<float>(box.x) + static_cast<float>(box.width) * 0.5f,
                  static_cast<float>(box.y) + static_cast<float>(box.height) * 0.5f),
      cv::Size2f(static_cast<float>(box.width), static_cast<float>(box.height)),
      static_cast<float>(-angle));
  cv::Mat inverse;
  cv::invertAffineTransform(transform(cv::Rect(0, 0, 3, 2)), inverse);
  result.center = transformPoint<float>(inverse, result.center);
  return result;
}

void rotateRegionByExifOrientation(cv::RotatedRect& rect, ExifOrientation orientation) {
  if (!isRelative(rect.center.x) || !isRelative(rect.center.y) || !isRelative(rect.size.width) ||
      !isRelative(rect.size.height)) {
    throw std::invalid_argument(
        "rotateRegionByExifOrientation: rotatedRect must have relative coordinates");
  }
  const float x = rect.center.x;
  const float y = rect.center.y;
  const float w = rect.size.width;
  const float h = rect.size.height;
  const float a = rect.angle;
  // A mirroring reverses the turning sense of the angle; a quarter turn or a transposition swaps
  // the axes, and with them width and height.
  switch (orientation) {
    case ExifOrientation::TOP_LEFT:
      break;
    case ExifOrientation::TOP_RIGHT:
      rect = cv::RotatedRect(cv::Point2f(1.0f - x, y), cv::Size2f(w, h), -a);
      break;
    case ExifOrientation::BOTTOM_RIGHT:
      rect = cv::RotatedRect(cv::Point2f(1.0f - x, 1.0f - y), cv::Size2f(w, h), a);
      break;
    case ExifOrientation::BOTTOM_LEFT:
      rect = cv::RotatedRect(cv::Point2f(x, 1.0f - y), cv::Size2f(w, h), -a);
      break;
    case ExifOrientation::LEFT_TOP:
      rect = cv::RotatedRect(cv::Point2f(y, x), cv::Size2f(h, w), -a);
      break;
    case ExifOrientation::RIGHT_TOP:
      rect = cv::RotatedRect(cv::Point2f(1.0f - y, x), cv::Size2f(h, w), a);
      break;
    case ExifOrientation::RIGHT_BOTTOM:
      rect = cv::RotatedRect(cv::Point2f(1.0f - y, 1.0f - x), cv::Size2f(h, w), -a);
      break;
    case ExifOrientation::LEFT_BOTTOM:
      rect = cv::RotatedRect(cv::Point2f(y, 1.0f - x), cv::Size2f(h, w), a);
      break;
  }
}

}  // namespace vyr::algorithms::ip
