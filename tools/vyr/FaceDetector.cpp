#include "FaceDetector.hpp"

#include <algorithm>
#include <stdexcept>

#include <opencv2/imgproc.hpp>

namespace vyr::host {

namespace {

// Reduce before converting to grey: the colour conversion then touches only the small copy.
cv::Mat reducedGrey(const cv::Mat& image) {
  const int longerSide = std::max(image.cols, image.rows);
  const double scale =
      std::min(1.0, static_cast<double>(FaceDetector::REDUCED_LONGER_SIDE) / longerSide);
  cv::Mat reduced = image;
  if (scale < 1.0) {
    cv::resize(image, reduced, cv::Size(), scale, scale, cv::INTER_AREA);
  }
  cv::Mat grey;
  if (reduced.channels() == 1) {
    grey = reduced.clone();
  } else {
    cv::cvtColor(reduced, grey, cv::COLOR_BGR2GRAY);
  }
  cv::equalizeHist(grey, grey);
  return grey;
}

}  // namespace

FaceDetector::FaceDetector(const std::string& cascadeFile) {
  if (!cascade.load(cascadeFile)) {
    throw std::runtime_error("the face cascade " + cascadeFile + " cannot be loaded");
  }
}

std::vector<cv::Rect2f> FaceDetector::detect(const cv::Mat& image) {
  // Relative boxes are the same on the reduced copy as on the image itself.
  const cv::Mat grey = reducedGrey(image);
  const int smallestFace = std::max(24, std::min(grey.cols, grey.rows) / 20);
  std::vector<cv::Rect> found;
  cascade.detectMultiScale(grey, found, 1.1, 5, 0, cv::Size(smallestFace, smallestFace));
  std::vector<cv::Rect2f> faces;
  faces.reserve(found.size());
  const auto width = static_cast<float>(grey.cols);
  const auto height = static_cast<float>(grey.rows);
  for (const cv::Rect& box : found) {
    faces.emplace_back(static_cast<float>(box.x) / width, static_cast<float>(box.y) / height,
                       static_cast<float>(box.width) / width,
                       static_cast<float>(box.height) / height);
  }
  return faces;
}

}  // namespace vyr::host
