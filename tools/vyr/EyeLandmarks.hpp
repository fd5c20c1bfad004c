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

}  // namespace vyr::host
