#pragma once

#include <vector>

#include <opencv2/core.hpp>

#include "FaceDetector.hpp"

namespace vyr::host {

/// How open each eye is: the eye aspect ratio, the mean height of the lid opening over the
/// width between the corners. About 0.3 for an open eye, below 0.1 for a shut one.
struct EyeOpenness {
  float right = 0.0F;
  float left = 0.0F;
};

/// The values per landmark of the face mesh network (x, y, z) and their number.
constexpr int MESH_VALUES_PER_LANDMARK = 3;
constexpr int MESH_LANDMARKS = 468;

/// The openness of both eyes from the face mesh's 468 landmarks (x, y, z each, in any one
/// scale of the crop they were found in). Throws std::runtime_error for another count.
EyeOpenness eyeOpennessFromMesh(const std::vector<float>& landmarks);

/// A square `side` x `side` cut-out of `image` around `face`, turned so that its eyes lie
/// level, and taking in 1.5 times the box's longer side, as the face mesh network expects.
/// Needs the face's eyes; always three channels.
cv::Mat levelledFaceCrop(const cv::Mat& image, const DetectedFace& face, int side);

/// The affine map (2 x 3, double) from the pixels of `image` to those of its levelledFaceCrop.
cv::Mat levelledFaceTransform(const cv::Mat& image, const DetectedFace& face, int side);

/// The corners of each eye, in the pixels of the crop the face mesh was found in.
struct EyeCorners {
  cv::Point2f right[2];
  cv::Point2f left[2];
};
EyeCorners eyeCornersFromMesh(const std::vector<float>& landmarks);

/// The values per point of the eye network (x, y, z) and its points: the eye's contour first
/// (0 and 8 its corners, 1 to 7 the lower lid, 9 to 15 the upper lid between them), then the
/// brow and rings around the eye.
constexpr int EYE_VALUES_PER_POINT = 3;
constexpr int EYE_POINTS = 71;

/// A square `side` x `side` cut-out of `image` around one eye, as the eye network expects it:
/// centred between its corners, turned so that they lie level, 2.3 times their larger distance
/// along the image's axes wide, and mirrored for the person's left eye (the network knows only
/// eyes seen on the left of the picture). Always three channels; borders repeat the edge.
cv::Mat eyeCrop(const cv::Mat& image, const cv::Point2f& corner, const cv::Point2f& otherCorner,
                bool mirrored, int side);

/// The openness of one eye from the eye network's points (in any one scale): the mean height
/// of the lid opening at three places over the width between the corners. Throws
/// std::runtime_error for another count.
float eyeOpennessFromContour(const std::vector<float>& points);

}  // namespace vyr::host
