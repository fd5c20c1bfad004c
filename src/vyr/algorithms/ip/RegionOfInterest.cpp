#include <vyr/algorithms/ip/RegionOfInterest.hpp>

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>

#include <opencv2/imgproc.hpp>

#include <vyr/algorithms/ip/AffineTransform.hpp>
#include <vyr/algorithms/ip/RotatedRectangle.hpp>

#include "vyr/algorithms/ip/PixelRounding.hpp"

namespace vyr::algorithms::ip {

namespace {

std::string describe(const cv::Rect& box) {
  return "[" + std::to_string(box.width) + " x " + std::to_string(box.height) + " from (" +
         std::to_string(box.x) + ", " + std::to_string(box.y) + ")]";
}

std::string describe(const cv::Size& size) {
  return "[" + std::to_string(size.width) + " x " + std::to_string(size.height) + "]";
}

// How far a cut must grow on each side so that none of it leaves the frame when it is turned
// about its middle; xmin..ymax is the extent of the turned cut.
struct TurnedExtent {
  float xmin;
  float ymin;
  float xmax;
  float ymax;
  float left() const { return xmin < 0.0f ? -xmin : 0.0f; }
  float top() const { return ymin < 0.0f ? -ymin : 0.0f; }
};

TurnedExtent turnedExtent(float width, float height, float angle) {
  const cv::Mat rotation = cv::getRotationMatrix2D(cv::Point2f(width * 0.5f, height * 0.5f),
                                                   static_cast<double>(angle), 1.0);
  TurnedExtent extent{0.0f, 0.0f, width - 1.0f, height - 1.0f};
  const std::array<cv::Point2f, 4> corners{cv::Point2f(0.0f, 0.0f), cv::Point2f(0.0f, height),
                                           cv::Point2f(width, 0.0f), cv::Point2f(width, height)};
  for (const cv::Point2f& corner : corners) {
    const cv::Point2f turned = transformPoint<float>(rotation, corner);
    extent.xmin = std::min(turned.x, extent.xmin);
    extent.ymin = std::min(turned.y, extent.ymin);
    extent.xmax = std::max(turned.x, extent.xmax);
    extent.ymax = std::max(turned.y, extent.ymax);
  }
  return extent;
}

}  // namespace

cv::Mat regionOfInterest(const cv::Mat& img, const cv::Rect_<int>& bb) {
  const cv::Rect inside = bb & cv::Rect(0, 0, img.cols, img.rows);
  if (bb.width > 0 && bb.height > 0 && inside.empty()) {
    throw std::invalid_argument("regionOfInterest: Parameter 'bb' (" + describe(bb) +
                                ") is outside of parameter 'img' (size: " + describe(img.size()) +
                                ")");
  }
  cv::Mat result(img, inside);
  // Each missing side touches the image's edge, so the border adds zeros only where the box
  // leaves the image; with no missing side the result stays a view. Isolated, because img may
  // itself be a view of a larger matrix, whose pixels beyond img's edge are not img's.
  cv::copyMakeBorder(result, result, inside.y - bb.y, bb.y + bb.height - (inside.y + inside.height),
                     inside.x - bb.x, bb.x + bb.width - (inside.x + inside.width),
                     cv::BORDER_CONSTANT | cv::BORDER_ISOLATED, cv::Scalar::all(0));
  return result;
}

std::pair<cv::Mat, cv::Mat> regionOfInterest(const cv::Mat& img, const cv::RotatedRect& rect,
                                             float expansion) {
  if (expansion <= 0.0f) {
    throw std::runtime_error("Parameter 'expansion' must be greater than zero!");
  }
  const float enlargedWidth = rect.size.width * expansion;
  const float enlargedHeight = rect.size.height * expansion;
  const cv::Rect box = boundingRect(
      cv::RotatedRect(rect.center, cv::Size2f(enlargedWidth, enlargedHeight), rect.angle));
  cv::Mat cut = regionOfInterest(img, box);
  const cv::Point2f toBox(-static_cast<float>(box.x), -static_cast<float>(box.y));
  if (rect.angle == 0.0f) {
    return {cut.clone(), makeAffine2x3(makeTranslationMatrix3x3(toBox))};
  }

  const float width = static_cast<float>(cut.cols);
  const float height = static_cast<float>(cut.rows);
  const TurnedExtent extent = turnedExtent(width, height, rect.angle);
  const float left = extent.left();
  const float top = extent.top();
  const float right = extent.xmax > width - 1.0f ? extent.xmax - width + 1.0f : 0.0f;
  const float bottom = extent.ymax > height - 1.0f ? extent.ymax - height + 1.0f : 0.0f;
  // Not isolated: while the cut is a view, the growth takes the image's own pixels as far as
  // the image reaches, so the turned corners show the image rather than black.
  cv::copyMakeBorder(cut, cut, static_cast<int>(top), static_cast<int>(bottom),
                     static_cast<int>(left), static_cast<int>(right), cv::BORDER_CONSTANT,
                     cv::Scalar::all(0));

  const cv::Point2f grownCenter(width * 0.5f + left, height * 0.5f + top);
  const cv::Mat rotation =
      cv::getRotationMatrix2D(grownCenter, static_cast<double>(rect.angle), 1.0);
  cv::Mat warped(static_cast<int>(extent.ymax - extent.ymin),
                 static_cast<int>(extent.xmax - extent.xmin), cut.type());
  cv::warpAffine(cut, warped, rotation, warped.size(), cv::INTER_CUBIC, cv::BORDER_CONSTANT,
                 cv::Scalar::all(0));

  const cv::Point2f cropCorner(grownCenter.x - enlargedWidth * 0.5f,
                               grownCenter.y - enlargedHeight * 0.5f);
  const cv::Rect crop = cv::Rect(roundHalfToEven(cropCorner.x), roundHalfToEven(cropCorner.y),
                                 roundHalfToEven(enlargedWidth), roundHalfToEven(enlargedHeight)) &
                        cv::Rect(0, 0, warped.cols, warped.rows);
  if (crop.empty()) {
    return {cv::Mat(), cv::Mat::eye(2, 3, CV_64F)};
  }
  // Image -> grown cut -> turned upright -> enlarged rectangle's unrounded corner at the origin.
  const cv::Mat intoGrownCut = makeTranslationMatrix3x3(
      cv::Point2f(left - static_cast<float>(box.x), top - static_cast<float>(box.y)));
  const cv::Mat toCropOrigin = makeTranslationMatrix3x3(-cropCorner);
  const cv::Mat transform = toCropOrigin * makeAffine3x3(rotation) * intoGrownCut;
  return {warped(crop).clone(), makeAffine2x3(transform)};
}

}  // namespace vyr::algorithms::ip
