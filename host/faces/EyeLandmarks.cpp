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

// The eye network sees the eye in a square 2.3 times the larger extent of its corners.
constexpr float EYE_CROP_SCALE = 2.3F;

// The eye network's contour: its corners, and the points facing each other across the lid
// opening (upper lid first) near the outer corner, in the middle and near the inner corner.
constexpr int EYE_CORNER = 0;
constexpr int EYE_OTHER_CORNER = 8;
constexpr std::array<std::array<int, 2>, 3> EYE_ACROSS{{{11, 3}, {12, 4}, {13, 5}}};

cv::Point2f pointOf(const std::vector<float>& values, int index, int valuesPerPoint) {
  const float* point = values.data() + index * valuesPerPoint;
  return {point[0], point[1]};
}

void checkMeshSize(const std::vector<float>& landmarks) {
  if (landmarks.size() != static_cast<std::size_t>(MESH_LANDMARKS * MESH_VALUES_PER_LANDMARK)) {
    throw std::runtime_error("the face mesh network gives " + std::to_string(landmarks.size()) +
                             " values instead of " +
                             std::to_string(MESH_LANDMARKS * MESH_VALUES_PER_LANDMARK));
  }
}

}  // namespace

EyeOpenness eyeOpennessFromMesh(const std::vector<float>& landmarks) {
  checkMeshSize(landmarks);
  return {aspectRatio(landmarks, RIGHT_EYE), aspectRatio(landmarks, LEFT_EYE)};
}

cv::Mat levelledFaceTransform(const cv::Mat& image, const DetectedFace& face, int side) {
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
  return transform;
}

cv::Mat levelledFaceCrop(const cv::Mat& image, const DetectedFace& face, int side) {
  cv::Mat crop;
  cv::warpAffine(image, crop, levelledFaceTransform(image, face, side), cv::Size(side, side),
                 cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar::all(0));
  if (crop.channels() == 1) {
    cv::cvtColor(crop, crop, cv::COLOR_GRAY2BGR);
  }
  return crop;
}

EyeCorners eyeCornersFromMesh(const std::vector<float>& landmarks) {
  checkMeshSize(landmarks);
  const auto corner = [&](int index) {
    return pointOf(landmarks, index, MESH_VALUES_PER_LANDMARK);
  };
  return {{corner(RIGHT_EYE.corner), corner(RIGHT_EYE.otherCorner)},
          {corner(LEFT_EYE.corner), corner(LEFT_EYE.otherCorner)}};
}

cv::Mat eyeCrop(const cv::Mat& image, const cv::Point2f& corner, const cv::Point2f& otherCorner,
                bool mirrored, int side) {
  const cv::Point2f centre = (corner + otherCorner) / 2.0F;
  const cv::Point2f span = otherCorner - corner;
  const float extent =
      std::max(EYE_CROP_SCALE * std::max(std::abs(span.x), std::abs(span.y)), 1.0F);
  const double degrees = static_cast<double>(std::atan2(span.y, span.x)) * 180.0 / CV_PI;
  cv::Mat transform = cv::getRotationMatrix2D(centre, degrees, side / static_cast<double>(extent));
  transform.at<double>(0, 2) += side / 2.0 - static_cast<double>(centre.x);
  transform.at<double>(1, 2) += side / 2.0 - static_cast<double>(centre.y);
  if (mirrored) {
    // x' = side - x, applied after the levelling.
    transform.row(0) *= -1.0;
    transform.at<double>(0, 2) += side;
  }
  cv::Mat crop;
  cv::warpAffine(image, crop, transform, cv::Size(side, side), cv::INTER_LINEAR,
                 cv::BORDER_REPLICATE);
  if (crop.channels() == 1) {
    cv::cvtColor(crop, crop, cv::COLOR_GRAY2BGR);
  }
  return crop;
}

float eyeOpennessFromContour(const std::vector<float>& points) {
  if (points.size() != static_cast<std::size_t>(EYE_POINTS * EYE_VALUES_PER_POINT)) {
    throw std::runtime_error("the eye network gives " + std::to_string(points.size()) +
                             " values instead of " +
                             std::to_string(EYE_POINTS * EYE_VALUES_PER_POINT));
  }
  const auto point = [&](int index) { return pointOf(points, index, EYE_VALUES_PER_POINT); };
  const float width = static_cast<float>(cv::norm(point(EYE_OTHER_CORNER) - point(EYE_CORNER)));
  if (!(width > 0.0F)) {
    return 0.0F;
  }
  float heights = 0.0F;
  for (const auto& pair : EYE_ACROSS) {
    heights += static_cast<float>(cv::norm(point(pair[0]) - point(pair[1])));
  }
  return heights / (static_cast<float>(EYE_ACROSS.size()) * width);
}

}  // namespace vyr::host
