#include "PhotographSet.hpp"

#include <algorithm>
#include <cmath>

#include <vyr/algorithms/misc/ResizePrimitives.hpp>

namespace vyr::tools::quality_model {

namespace {

// Start of the centred window along one axis, as the tagger places it when there are no faces:
// the middle of the axis, rounded half away from zero, moved inwards so the window stays inside.
int windowStart(int length, int target) {
  const int middle = static_cast<int>(std::lround(0.5F * static_cast<float>(length)));
  const int half = (target + 1) / 2;
  return std::min(std::max(middle, half), length - target + half) - half;
}

}  // namespace

const std::vector<Photograph>& calibrationPhotographs() {
  // Two views of one scene (aero1 and aero3) stay on the same side of the split.
  static const std::vector<Photograph> photographs = {
      {"aero1.jpg", false},        {"aero3.jpg", false},        {"aloeL.jpg", false},
      {"apple.jpg", false},        {"board.jpg", false},        {"butterfly.jpg", false},
      {"chicky_512.png", false},   {"ela_original.jpg", false}, {"graf1.png", false},
      {"home.jpg", false},         {"left.jpg", false},         {"orange.jpg", false},
      {"rubberwhale1.png", false}, {"stuff.jpg", false},        {"baboon.jpg", true},
      {"building.jpg", true},      {"fruits.jpg", true},        {"leuvenA.jpg", true},
      {"messi5.jpg", true},        {"smarties.png", true},      {"squirrel_cls.jpg", true}};
  return photographs;
}

const char* exampleImageFolder() { return "/usr/share/doc/opencv-doc/examples/data"; }

cv::Mat prepareForNetwork(const cv::Mat& photograph, int width, int height) {
  cv::Mat resized;
  algorithms::misc::resize(photograph, resized, cv::Size(width, height),
                           algorithms::misc::ResizeMethod::HIGH_QUALITY_COVER);
  cv::Rect window(0, 0, resized.cols, resized.rows);
  if (resized.cols > width) {
    window = cv::Rect(windowStart(resized.cols, width), 0, width, resized.rows);
  } else if (resized.rows > height) {
    window = cv::Rect(0, windowStart(resized.rows, height), resized.cols, height);
  }
  return resized(window).clone();
}

std::vector<float> toPlanarFloats(const cv::Mat& prepared) {
  std::vector<cv::Mat> channels;
  cv::split(prepared, channels);
  std::vector<float> planar;
  planar.reserve(prepared.total() * 3);
  for (const cv::Mat& channel : channels) {
    cv::Mat asFloat;
    channel.convertTo(asFloat, CV_32F);
    planar.insert(planar.end(), asFloat.begin<float>(), asFloat.end<float>());
  }
  return planar;
}

}  // namespace vyr::tools::quality_model
