#include "FaceDetector.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <opencv2/imgproc.hpp>

namespace vyr::host {

namespace {

// Averages of 4 x 4 samples: a nearest-neighbour pass reads only the pixels it keeps, and the
// area pass at an exact factor of 4 takes OpenCV's fast path. Reading the whole camera-size
// image for a true area average would cost a good part of its decoding time.
cv::Mat reduced(const cv::Mat& image) {
  constexpr int SAMPLES_PER_SIDE = 4;
  const int longerSide = std::max(image.cols, image.rows);
  if (longerSide <= FaceDetector::REDUCED_LONGER_SIDE) {
    return image;
  }
  const double scale = static_cast<double>(FaceDetector::REDUCED_LONGER_SIDE) / longerSide;
  const cv::Size target(std::max(1, static_cast<int>(std::lround(image.cols * scale))),
                        std::max(1, static_cast<int>(std::lround(image.rows * scale))));
  if (longerSide < SAMPLES_PER_SIDE * FaceDetector::REDUCED_LONGER_SIDE) {
    cv::Mat result;
    cv::resize(image, result, target, 0.0, 0.0, cv::INTER_AREA);
    return result;
  }
  cv::Mat sampled;
  cv::resize(image, sampled, target * SAMPLES_PER_SIDE, 0.0, 0.0, cv::INTER_NEAREST);
  cv::Mat result;
  cv::resize(sampled, result, target, 0.0, 0.0, cv::INTER_AREA);
  return result;
}

// Reduce before converting to grey: the colour conversion then touches only the small copy.
cv::Mat reducedGrey(const cv::Mat& image) {
  const cv::Mat small = reduced(image);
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

FaceDetector::FaceDetector(const std::string& cascadeFile) {
  if (!cascade.load(cascadeFile)) {
    throw std::runtime_error("the face cascade " + cascadeFile + " cannot be loaded");
  }
}

std::vector<cv::Rect2f> FaceDetector::detect(const cv::Mat& image) {
  // Relative boxes are the same on the reduced copy as on the image itself.
  const cv::Mat grey = reducedGrey(image);
  std::vector<cv::Rect> found;
  // The smallest face searched for is the cascade's own window of 24 pixels. Scales 1.2 apart
  // with 3 neighbouring hits kept every face of the sample photographs that scales 1.1 apart
  // with 5 hits found, with fewer false faces, at a little over half the cost.
  cascade.detectMultiScale(grey, found, SCALE_STEP, NEIGHBOURS);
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
