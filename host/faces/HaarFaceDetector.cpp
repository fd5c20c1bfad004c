#include "HaarFaceDetector.hpp"

#include "ReducedCopy.hpp"

#include <stdexcept>

#include <opencv2/imgproc.hpp>

namespace vyr::host {

namespace {

// Reduce before converting to grey: the colour conversion then touches only the small copy.
cv::Mat reducedGrey(const cv::Mat& image) {
  const cv::Mat small = reducedCopy(image, HaarFaceDetector::REDUCED_LONGER_SIDE);
  cv::Mat grey;
  if (small.channels() == 1) {
    grey = small.clone();
  } else {
    cv::cvtColor(small, grey, cv::COLOR_BGR2GRAY);
  }
  cv::equalizeHist(grey, grey);
  return grey;
}

constexpr double SCALE_STEP = 1.2;
constexpr int NEIGHBOURS = 3;

}  // namespace

HaarFaceDetector::HaarFaceDetector(const std::string& cascadeFile) {
  if (!cascade.load(cascadeFile)) {
    throw std::runtime_error("the face cascade " + cascadeFile + " cannot be loaded");
  }
}

std::vector<DetectedFace> HaarFaceDetector::detect(const cv::Mat& image) {
  // Relative boxes are the same on the reduced copy as on the image itself.
  const cv::Mat grey = reducedGrey(image);
  std::vector<cv::Rect> found;
  // The smallest face searched for is the cascade's own window of 24 pixels. Scales 1.2 apart
  // with 3 neighbouring hits kept every face of the sample photographs that scales 1.1 apart
  // with 5 hits found, with fewer false faces, at a little over half the cost.
  cascade.detectMultiScale(grey, found, SCALE_STEP, NEIGHBOURS);
  std::vector<DetectedFace> faces;
  faces.reserve(found.size());
  const auto width = static_cast<float>(grey.cols);
  const auto height = static_cast<float>(grey.rows);
  for (const cv::Rect& box : found) {
    DetectedFace face;
    face.box = {static_cast<float>(box.x) / width, static_cast<float>(box.y) / height,
                static_cast<float>(box.width) / width, static_cast<float>(box.height) / height};
    faces.push_back(face);
  }
  return faces;
}

}  // namespace vyr::host
