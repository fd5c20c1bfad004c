#include "faces/EyeLandmarks.hpp"

#include <stdexcept>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

namespace vyr::host {
namespace {

using Points = std::vector<std::pair<int, cv::Point2f>>;

// A network's output of `count` points of `valuesPerPoint` values, every point at the origin
// except the given ones.
std::vector<float> outputWith(int count, int valuesPerPoint, const Points& points) {
  std::vector<float> values(static_cast<std::size_t>(count * valuesPerPoint), 0.0F);
  for (const auto& [index, point] : points) {
    values[static_cast<std::size_t>(index * valuesPerPoint)] = point.x;
    values[static_cast<std::size_t>(index * valuesPerPoint + 1)] = point.y;
  }
  return values;
}

std::vector<float> meshWith(const Points& points) {
  return outputWith(MESH_LANDMARKS, MESH_VALUES_PER_LANDMARK, points);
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

std::vector<float> contourWith(const Points& points) {
  return outputWith(EYE_POINTS, EYE_VALUES_PER_POINT, points);
}

TEST(EyeLandmarks, MeasuresTheEyeNetworksContourAsLidOpeningOverCornerDistance) {
  // 40 wide; lid openings 9, 15 and 6 at the three places: (9 + 15 + 6) / (3 * 40) = 0.25.
  const auto open = contourWith({{0, {12, 32}},
                                 {8, {52, 32}},
                                 {11, {22, 27}},
                                 {3, {22, 36}},
                                 {12, {32, 25}},
                                 {4, {32, 40}},
                                 {13, {42, 29}},
                                 {5, {42, 35}}});
  EXPECT_NEAR(eyeOpennessFromContour(open), 0.25F, 1e-6F);
  // The brow and rings (points 16 on) play no part.
  auto withBrow = open;
  withBrow[40 * EYE_VALUES_PER_POINT + 1] = 100.0F;
  EXPECT_NEAR(eyeOpennessFromContour(withBrow), 0.25F, 1e-6F);
  EXPECT_FLOAT_EQ(eyeOpennessFromContour(contourWith({})), 0.0F);
  EXPECT_THROW(eyeOpennessFromContour(std::vector<float>(EYE_POINTS * 2)), std::runtime_error);
}

TEST(EyeLandmarks, TakesEachEyesCornersFromTheMesh) {
  const auto mesh = meshWith({{33, {1, 2}}, {133, {3, 4}}, {362, {5, 6}}, {263, {7, 8}}});
  const EyeCorners corners = eyeCornersFromMesh(mesh);
  EXPECT_EQ(corners.right[0], cv::Point2f(1, 2));
  EXPECT_EQ(corners.right[1], cv::Point2f(3, 4));
  EXPECT_EQ(corners.left[0], cv::Point2f(5, 6));
  EXPECT_EQ(corners.left[1], cv::Point2f(7, 8));
  EXPECT_THROW(eyeCornersFromMesh(std::vector<float>(3)), std::runtime_error);
}

// Where the brightest spot of a crop lies: its centre of mass.
cv::Point2d spotOf(const cv::Mat& crop) {
  cv::Mat grey;
  cv::cvtColor(crop, grey, cv::COLOR_BGR2GRAY);
  const cv::Moments moments = cv::moments(grey > 128, true);
  return {moments.m10 / moments.m00, moments.m01 / moments.m00};
}

TEST(EyeLandmarks, CropsAnEyeLevelledBetweenItsCornersAndMirrorsTheLeftEye) {
  // Corners 40 pixels apart on a line tilted by 30 degrees; a white spot a quarter of the way
  // from the first corner. Levelled, the spot lies on the middle row, left of the centre; the
  // crop is 2.3 times the corners' larger extent along the axes (40 cos 30 = 34.6) wide.
  cv::Mat image(200, 200, CV_8UC1, cv::Scalar(0));
  const cv::Point2f corner(80, 90);
  const cv::Point2f otherCorner(80 + 40 * std::cos(CV_PI / 6), 90 + 40 * std::sin(CV_PI / 6));
  cv::circle(image, corner + (otherCorner - corner) * 0.25F, 2, cv::Scalar(255), cv::FILLED);

  const cv::Mat crop = eyeCrop(image, corner, otherCorner, false, 64);
  ASSERT_EQ(crop.size(), cv::Size(64, 64));
  ASSERT_EQ(crop.channels(), 3);
  const double pixelsPerCorner = 64.0 / (2.3 * 40 * std::cos(CV_PI / 6));
  const cv::Point2d spot = spotOf(crop);
  EXPECT_NEAR(spot.y, 32.0, 1.0);
  EXPECT_NEAR(spot.x, 32.0 - 10 * pixelsPerCorner, 1.0);

  const cv::Point2d mirrored = spotOf(eyeCrop(image, corner, otherCorner, true, 64));
  EXPECT_NEAR(mirrored.y, 32.0, 1.0);
  EXPECT_NEAR(mirrored.x, 32.0 + 10 * pixelsPerCorner, 1.0);
}

TEST(EyeLandmarks, RefusesToCropAFaceWithoutEyes) {
  DetectedFace face;
  face.box = {0.2F, 0.2F, 0.5F, 0.5F};
  EXPECT_THROW(levelledFaceCrop(cv::Mat(10, 10, CV_8UC3), face, 192), std::invalid_argument);
}

}  // namespace
}  // namespace vyr::host
