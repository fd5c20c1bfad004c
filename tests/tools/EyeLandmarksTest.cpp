#include "EyeLandmarks.hpp"

#include <stdexcept>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

namespace vyr::host {
namespace {

// A mesh with every landmark at the origin except the given ones.
std::vector<float> meshWith(const std::vector<std::pair<int, cv::Point2f>>& points) {
  std::vector<float> mesh(MESH_LANDMARKS * MESH_VALUES_PER_LANDMARK, 0.0F);
  for (const auto& [index, point] : points) {
    mesh[index * MESH_VALUES_PER_LANDMARK] = point.x;
    mesh[index * MESH_VALUES_PER_LANDMARK + 1] = point.y;
  }
  return mesh;
}

TEST(EyeLandmarks, MeasuresEachEyeAsLidOpeningOverCornerDistance) {
  // Right eye 40 wide, lid openings 12 and 8: (12 + 8) / (2 * 40) = 0.25. Left eye 20 wide,
  // shut: openings 1 and 1 give 0.05.
  const auto mesh = meshWith({{33, {0, 0}},
                              {133, {40, 0}},
                              {160, {10, -6}},
                              {144, {10, 6}},
                              {158, {30, -4}},
                              {153, {30, 4}},
                              {362, {100, 0}},
                              {263, {120, 0}},
                              {385, {105, 0}},
                              {380, {105, 1}},
                              {387, {115, 0}},
                              {373, {115, 1}}});
  const EyeOpenness openness = eyeOpennessFromMesh(mesh);
  EXPECT_NEAR(openness.right, 0.25F, 1e-6F);
  EXPECT_NEAR(openness.left, 0.05F, 1e-6F);
}

TEST(EyeLandmarks, CountsAnEyeWithoutWidthAsShutAndRejectsAWrongCount) {
  EXPECT_FLOAT_EQ(eyeOpennessFromMesh(meshWith({})).right, 0.0F);
  EXPECT_THROW(eyeOpennessFromMesh(std::vector<float>(1404 - 3)), std::runtime_error);
}

TEST(EyeLandmarks, CropsAFaceWithItsEyesLevelled) {
  // Two white eye dots on black, on a line tilted by 30 degrees; the crop must put them on one
  // row, the person's right eye (on the picture's left) first.
  cv::Mat image(400, 400, CV_8UC1, cv::Scalar(0));
  const cv::Point2f right(160, 200);
  const cv::Point2f left(160 + 80 * std::cos(CV_PI / 6), 200 + 80 * std::sin(CV_PI / 6));
  cv::circle(image, right, 6, cv::Scalar(255), cv::FILLED);
  cv::circle(image, left, 6, cv::Scalar(255), cv::FILLED);
  DetectedFace face;
  const cv::Point2f middle = (right + left) / 2.0F;
  face.box = {(middle.x - 60) / 400, (middle.y - 60) / 400, 120.0F / 400, 120.0F / 400};
  face.rightEye = cv::Point2f(right.x / 400, right.y / 400);
  face.leftEye = cv::Point2f(left.x / 400, left.y / 400);

  const cv::Mat crop = levelledFaceCrop(image, face, 180);
  ASSERT_EQ(crop.size(), cv::Size(180, 180));
  ASSERT_EQ(crop.channels(), 3);
  cv::Mat grey;
  cv::cvtColor(crop, grey, cv::COLOR_BGR2GRAY);
  const cv::Moments leftHalf = cv::moments(grey.colRange(0, 90), true);
  const cv::Moments rightHalf = cv::moments(grey.colRange(90, 180), true);
  ASSERT_GT(leftHalf.m00, 0.0);
  ASSERT_GT(rightHalf.m00, 0.0);
  // Same row; 80 pixels apart in a crop of 1.5 x 120 pixels shown at 180: 80 pixels.
  EXPECT_NEAR(leftHalf.m01 / leftHalf.m00, rightHalf.m01 / rightHalf.m00, 1.0);
  EXPECT_NEAR(rightHalf.m10 / rightHalf.m00 + 90 - leftHalf.m10 / leftHalf.m00, 80.0, 1.5);
}

TEST(EyeLandmarks, RefusesToCropAFaceWithoutEyes) {
  DetectedFace face;
  face.box = {0.2F, 0.2F, 0.5F, 0.5F};
  EXPECT_THROW(levelledFaceCrop(cv::Mat(10, 10, CV_8UC3), face, 192), std::invalid_argument);
}

}  // namespace
}  // namespace vyr::host
