#include "EyeLandmarks.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <string>

#include <opencv2/imgproc.hpp>

namespace vyr::host {

namespace {

// Landmarks of one eye in the face mesh's numbering: the two corners, then two pairs of
// points facing each other across the lid opening (upper lid first).
struct EyeLandmarkIndices {
  int corner;
  int otherCorner;
  std::array<std::array<int, 2>, 2> across;
};

constexpr EyeLandmarkIndices RIGHT_EYE{33, 133, {{{160, 144}, {158, 153}}}};
constexpr EyeLandmarkIndices LEFT_EYE{362, 263, {{{385, 380}, {387, 373}}}};

float distance(const std::vector<float>& landmarks, int first, int second) {
  const float* a = landmarks.data() + first * MESH_VALUES_PER_LANDMARK;
  const float* b = landmarks.data() + second * MESH_VALUES_PER_LANDMARK;
  return std::hypot(a[0] - b[0], a[1] - b[1]);
}

float aspectRatio(const std::vector<float>& landmarks, const EyeLandmarkIndices& eye) {
  const float width = distance(landmarks, eye.corner, eye.otherCorner);
  if (!(width > 0.0F)) {
    return 0.0F;
  }
  float heights = 0.0F;
  for (const auto& pair : eye.across) {
    heights += distance(landmarks, pair[0], pair[1]);
  }
  return heights / (static_cast<float>(eye.across.size()) * width);
}

// The face mesh network sees the face in a square 1.5 times the detector's box.
constexpr float CROP_SCALE = 1.5F;

}  // namespace

EyeOpenness eyeOpennessFromMesh(const std::vector<float>& landmarks) {
  if (landmarks.size() != static_cast<std::size_t>(MESH_LANDMARKS * MESH_VALUES_PER_LANDMARK)) {
    throw std::runtime_error("the face mesh network gives " + std::to_string(landmarks.size()) +
                             " values instead of " +
                             std::to_string(MESH_LANDMARKS * MESH_VALUES_PER_LANDMARK));
  }
  return {aspectRatio(landmarks, RIGHT_EYE), aspectRatio(landmarks, LEFT_EYE)};
}

cv::Mat levelledFaceCrop(const cv::Mat& image, const DetectedFace& face, int side) {
  if (!face.rightEye || !face.leftEye) {
    throw std::invalid_argument("levelledFaceCrop: the face has no eyes");
  }
  const cv::Point2f scale(static_cast<float>(image.cols), static_cast<float>(image.rows));
  const cv::Point2f centre((face.box.x + face.box.width / 2.0F) * scale.x,
                           (face.box.y + face.box.height / 2.0F) * scale.y);
  const float extent = CROP_SCALE * std::max(face.box.width * scale.x, face.box.height * scale.y);
  const cv::Point2f right(face.rightEye->x * scale.x, face.rightEye->y * scale.y);
  const cv::Point2f left(face.leftEye->x * scale.x, face.leftEye->y * scale.y);
  // The person's right eye is on the left of the picture, so from it to the left eye points
  // along the picture's rows when the head is upright; rows run downwards, so turning the
  // picture by this angle counter-clockwise levels the eyes.
  const double degrees =
      static_cast<double>(std::atan2(left.y - right.y, left.x - right.x)) * 180.0 / CV_PI;
  cv::Mat transform = cv::getRotationMatrix2D(
      centre, degrees, static_cast<double>(side) / static_cast<double>(std::max(extent, 1.0F)));
  transform.at<double>(0, 2) += side / 2.0 - static_cast<double>(centre.x);
  transform.at<double>(1, 2) += side / 2.0 - static_cast<double>(centre.y);
  cv::Mat crop;
  cv::warpAffine(image, crop, transform, cv::Size(side, side), cv::INTER_LINEAR,
                 cv::BORDER_CONSTANT, cv::Scalar::all(0));
  if (crop.channels() == 1) {
    cv::cvtColor(crop, crop, cv::COLOR_GRAY2BGR);
  }
  return crop;
}

}  // namespace vyr::host
