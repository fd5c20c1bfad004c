#include <vyr/algorithms/misc/ResizePrimitives.hpp>

#include <cmath>
#include <stdexcept>
#include <string>

#include <opencv2/imgproc.hpp>

#include "vyr/error_handling/UnitErrors.hpp"

namespace vyr::algorithms::misc {

namespace {

constexpr error_handling::UnitErrors RESIZE_ERRORS{"ImageWrapper::resize(): "};
constexpr error_handling::UnitErrors RESIZE_HQ_ERRORS{"resizeHQ: "};
constexpr error_handling::UnitErrors CENTER_CROP_ERRORS{"centerCrop(): "};
constexpr error_handling::UnitErrors PAD_ERRORS{"pad(): "};
constexpr error_handling::UnitErrors NORMALIZE_ERRORS{"normalize(): "};

// Borders are black even when the image is a view into a larger one: without BORDER_ISOLATED
// OpenCV would fill them with the pixels around the view.
constexpr int BLACK_BORDER = cv::BORDER_CONSTANT | cv::BORDER_ISOLATED;
const cv::Scalar BLACK(0, 0, 0, 0);

void plainResize(const cv::Mat& source, cv::Mat& destination, cv::Size target) {
  cv::resize(source, destination, target, 0, 0, cv::INTER_LINEAR);
}

// The one scale that keeps the aspect ratio and makes both sides at least the target's; the
// width decides when both would do.
double coverScale(cv::Size source, cv::Size target) {
  const double widthScale = static_cast<double>(target.width) / source.width;
  if (widthScale * source.height >= target.height) {
    return widthScale;
  }
  const double heightScale = static_cast<double>(target.height) / source.height;
  if (source.width * heightScale >= target.width) {
    return heightScale;
  }
  throw RESIZE_ERRORS.runtimeError("Unable to resize image from (" + std::to_string(source.width) +
                                   "x" + std::to_string(source.height) + ") to (" +
                                   std::to_string(target.width) + "x" +
                                   std::to_string(target.height) + ")!");
}

double letterboxScale(cv::Size source, cv::Size target) {
  return source.width <= source.height ? static_cast<double>(target.height) / source.height
                                       : static_cast<double>(target.width) / source.width;
}

// Fits the source's longer side to the matching target side (the height for a square source)
// and centres it on black; an odd remainder goes to the right and the bottom.
void letterbox(const cv::Mat& source, cv::Mat& destination, cv::Size target) {
  const double scale = letterboxScale(source.size(), target);
  cv::resize(source, destination, cv::Size(0, 0), scale, scale, cv::INTER_LINEAR);
  const int dx = std::max(target.width - destination.cols, 0);
  const int dy = std::max(target.height - destination.rows, 0);
  const int left = dx / 2;
  const int top = dy / 2;
  cv::copyMakeBorder(destination, destination, top, dy - top, left, dx - left, BLACK_BORDER, BLACK);
}

void halve(cv::Mat& image, double widthFactor, double heightFactor) {
  cv::resize(image, image, cv::Size(0, 0), widthFactor, heightFactor, cv::INTER_LINEAR);
}

int roundHalfAwayFromZero(double value) { return static_cast<int>(std::round(value)); }

}  // namespace

cv::Size2d resizedSize(cv::Size sourceSize, cv::Size target, const ResizeMethod& method) {
  const auto scaled = [&sourceSize](double scale) {
    return cv::Size2d(std::round(sourceSize.width * scale), std::round(sourceSize.height * scale));
  };
  switch (method) {
    case ResizeMethod::PLAIN:
    case ResizeMethod::PLAIN_1:
    case ResizeMethod::PLAIN_2:
    case ResizeMethod::PLAIN_3:
    case ResizeMethod::PLAIN_4:
    case ResizeMethod::HIGH_QUALITY:
      return cv::Size2d(target);
    case ResizeMethod::LETTERBOX: {
      const cv::Size2d fitted = scaled(letterboxScale(sourceSize, target));
      return {std::max(fitted.width, static_cast<double>(target.width)),
              std::max(fitted.height, static_cast<double>(target.height))};
    }
    case ResizeMethod::COVER:
    case ResizeMethod::HIGH_QUALITY_COVER:
      return scaled(coverScale(sourceSize, target));
  }
  throw RESIZE_ERRORS.runtimeError("Resize method not implemented!");
}

void resize(const cv::Mat& source, cv::Mat& destination, cv::Size target,
            const ResizeMethod& method) {
  switch (method) {
    case ResizeMethod::PLAIN:
    case ResizeMethod::PLAIN_1:
    case ResizeMethod::PLAIN_2:
    case ResizeMethod::PLAIN_3:
    case ResizeMethod::PLAIN_4:
      plainResize(source, destination, target);
      return;
    case ResizeMethod::LETTERBOX:
      letterbox(source, destination, target);
      return;
    case ResizeMethod::HIGH_QUALITY:
      resizeHQ(source, destination, target, 0, 0);
      return;
    case ResizeMethod::COVER: {
      const double scale = coverScale(source.size(), target);
      cv::resize(source, destination, cv::Size(0, 0), scale, scale, cv::INTER_LINEAR);
      return;
    }
    case ResizeMethod::HIGH_QUALITY_COVER: {
      const double scale = coverScale(source.size(), target);
      resizeHQ(source, destination, cv::Size(0, 0), scale, scale);
      return;
    }
  }
  throw RESIZE_ERRORS.runtimeError("Resize method not implemented!");
}

void resizeHQ(const cv::Mat& source, cv::Mat& destination, cv::Size target, double fx, double fy) {
  double scaleX = fx;
  double scaleY = fy;
  cv::Size finalSize = target;
  if (target.width != 0 || target.height != 0) {
    if (target.width <= 0 || target.height <= 0) {
      throw RESIZE_HQ_ERRORS.runtimeError("Target size must be > 0!");
    }
    scaleX = static_cast<double>(target.width) / source.cols;
    scaleY = static_cast<double>(target.height) / source.rows;
  } else {
    if (fx <= 0 || fy <= 0) {
      throw RESIZE_HQ_ERRORS.runtimeError("Scale factor must be > 0!");
    }
    finalSize =
        cv::Size(roundHalfAwayFromZero(source.cols * fx), roundHalfAwayFromZero(source.rows * fy));
  }
  // The steps read the source itself instead of a deep copy of it: every halving writes a new,
  // smaller buffer, and the final step writes the destination, so the source is never written
  // and a full-size copy would only cost time.
  cv::Mat working = source;
  // Each halving averages neighbouring pixels, so no source pixel is skipped; halving stops
  // while an axis is still longer than its final length, leaving the bicubic step a factor of at
  // least 0.5.
  double currentX = 1;
  double currentY = 1;
  while (currentX > 2 * scaleX && currentY > 2 * scaleY) {
    halve(working, 0.5, 0.5);
    currentX /= 2;
    currentY /= 2;
  }
  while (currentX > 2 * scaleX) {
    halve(working, 0.5, 1.0);
    currentX /= 2;
  }
  while (currentY > 2 * scaleY) {
    halve(working, 1.0, 0.5);
    currentY /= 2;
  }
  cv::resize(working, destination, finalSize, 0, 0, cv::INTER_CUBIC);
}

cv::Rect centerCrop(const cv::Mat& source, cv::Mat& destination, const int& width,
                    const int& height) {
  if (source.cols < width || source.rows < height) {
    throw CENTER_CROP_ERRORS.runtimeError("Crop size must be smaller than the image size!");
  }
  const cv::Rect window((source.cols - width) / 2, (source.rows - height) / 2, width, height);
  source(window).copyTo(destination);
  return window;
}

void pad(const cv::Mat& source, cv::Mat& destination, const int& width, const int& height) {
  if (width < source.cols || height < source.rows) {
    throw PAD_ERRORS.runtimeError("Pad size must be at least the size of the image!");
  }
  cv::copyMakeBorder(source, destination, 0, height - source.rows, 0, width - source.cols,
                     BLACK_BORDER, BLACK);
}

void normalize(const cv::Mat& source, cv::Mat& destination, cv::Scalar mean,
               cv::Scalar standardDeviation) {
  if (source.channels() > 4) {
    throw NORMALIZE_ERRORS.runtimeError("Cannot handle more than 4 channels!");
  }
  cv::divide(source - mean, standardDeviation, destination, 1.0, -1);
}

}  // namespace vyr::algorithms::misc
