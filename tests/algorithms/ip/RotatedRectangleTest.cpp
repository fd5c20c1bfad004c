/*
 * Checks the geometry helpers for rotated rectangles: building them from boxes or opposite
 * corners, moving between centre and upper left corner, bounding, drawing, fitting to points and
 * following an image's EXIF orientation. Many expectations lean on OpenCV's own corner order from
 * points(), where 0 and 2 are opposite and 1 is the upper left before turning. Several tests take
 * a known rectangle apart and expect the helper to rebuild it. Tolerances depend on the arithmetic
 * involved, from zero for exact values to 1.5 pixels where corners were rounded first.
 */
#include <vyr/algorithms/ip/RotatedRectangle.hpp>

#include <cmath>
#include <ostream>
#include <stdexcept>

#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>
#include "support/ThrownMessage.hpp"

namespace {

using vyr::algorithms::ExifOrientation;
using vyr::algorithms::ip::boundingRect;
using vyr::algorithms::ip::cvtRectToRotatedRect;
using vyr::algorithms::ip::drawRotatedRect;
using vyr::algorithms::ip::fitAxisRect;
using vyr::algorithms::ip::rotatedRectCenterToUpperLeft;
using vyr::algorithms::ip::rotatedRectUpperLeftToCenter;
using vyr::algorithms::ip::rotateRegionByExifOrientation;
using vyr::algorithms::ip::twoPointsAngleToRotatedRect;
using vyr::algorithms::ip::twoPointsAngleToRotatedRectRelative;

// Compares field by field, so two descriptions of the same area, such as swapped sides with the
// angle changed by 90 degrees, count as different. A tolerance of 0 demands equal values.
void expectRotatedRectNear(const cv::RotatedRect& actual, const cv::RotatedRect& expected,
                           float tolerance) {
  EXPECT_NEAR(actual.center.x, expected.center.x, tolerance);
  EXPECT_NEAR(actual.center.y, expected.center.y, tolerance);
  EXPECT_NEAR(actual.size.width, expected.size.width, tolerance);
  EXPECT_NEAR(actual.size.height, expected.size.height, tolerance);
  EXPECT_NEAR(actual.angle, expected.angle, tolerance);
}

// The centre is the corner plus half the size: 10 + 5 / 2 = 12.5 and 20 + 8 / 2 = 24. The angle is
// only attached; it does not move the centre.
TEST(CvtRectToRotatedRect, CentresTheUnturnedBox) {
  expectRotatedRectNear(cvtRectToRotatedRect(cv::Rect(10, 20, 5, 8), 30.0f),
                        cv::RotatedRect(cv::Point2f(12.5f, 24.0f), cv::Size2f(5, 8), 30.0f), 0.0f);
  expectRotatedRectNear(cvtRectToRotatedRect(cv::Rect2f(0.25f, 0.5f, 0.5f, 0.25f), -10.0f),
                        cv::RotatedRect(cv::Point2f(0.5f, 0.625f), cv::Size2f(0.5f, 0.25f), -10.0f),
                        0.0f);
}

TEST(TwoPointsAngleToRotatedRect, UnturnedCornersGiveTheirBox) {
  expectRotatedRectNear(twoPointsAngleToRotatedRect(cv::Point2f(0, 0), cv::Point2f(4, 2), 0.0f),
                        cv::RotatedRect(cv::Point2f(2, 1), cv::Size2f(4, 2), 0.0f), 1e-6f);
}

TEST(TwoPointsAngleToRotatedRect, RecoversTheCornersOfATurnedRectangle) {
  const cv::RotatedRect original(cv::Point2f(40, 30), cv::Size2f(20, 10), 30.0f);
  cv::Point2f corners[4];
  original.points(corners);
  // Corners 0 and 2 are opposite.
  expectRotatedRectNear(twoPointsAngleToRotatedRect(corners[0], corners[2], 30.0f), original,
                        1e-4f);
}

TEST(TwoPointsAngleToRotatedRectRelative, TurnsInPixelProportions) {
  // On an image twice as wide as high, relative x values are half the stretched values in
  // which the rectangle turns; its width comes back in relative units.
  const cv::RotatedRect pixels(cv::Point2f(0.5f * 2.0f, 0.5f), cv::Size2f(0.4f, 0.2f), 90.0f);
  // The corners are computed in the stretched space, where x runs to 2, and their x values are
  // then halved to make them relative.
  cv::Point2f corners[4];
  pixels.points(corners);
  const cv::RotatedRect relative = twoPointsAngleToRotatedRectRelative(
      cv::Point2f(corners[0].x / 2.0f, corners[0].y),
      cv::Point2f(corners[2].x / 2.0f, corners[2].y), 90.0f, 2.0f);
  // The width 0.4 comes back as 0.4 / 2 = 0.2 and the height stays 0.2. The width is divided by
  // the aspect ratio even though the rectangle is turned by 90 degrees and that side stands
  // upright.
  expectRotatedRectNear(
      relative, cv::RotatedRect(cv::Point2f(0.5f, 0.5f), cv::Size2f(0.2f, 0.2f), 90.0f), 1e-5f);
}

// Half the size is taken off the centre: 10 - 4 / 2 = 8 and 20 - 6 / 2 = 17.
TEST(RotatedRectCenterToUpperLeft, IsTheUnturnedCornerAtAngleZero) {
  const cv::Point2f corner = rotatedRectCenterToUpperLeft(10, 20, 4, 6, 0);
  EXPECT_FLOAT_EQ(corner.x, 8.0f);
  EXPECT_FLOAT_EQ(corner.y, 17.0f);
}

// The corner turns with the rectangle: it is the one that was upper left before turning, not the
// leftmost or topmost point afterwards.
TEST(RotatedRectCenterToUpperLeft, IsCornerOneOfTheTurnedRectangle) {
  const cv::RotatedRect rect(cv::Point2f(50, 40), cv::Size2f(30, 10), 35.0f);
  cv::Point2f corners[4];
  rect.points(corners);
  const cv::Point2f corner = rotatedRectCenterToUpperLeft(50, 40, 30, 10, 35.0f);
  EXPECT_NEAR(corner.x, corners[1].x, 1e-4f);
  EXPECT_NEAR(corner.y, corners[1].y, 1e-4f);
}

// Both calls must get the same size and angle, since the corner alone does not determine the
// centre.
TEST(RotatedRectUpperLeftToCenter, InvertsCenterToUpperLeft) {
  for (const float angle : {0.0f, 30.0f, -75.0f, 180.0f}) {
    const cv::Point2f corner = rotatedRectCenterToUpperLeft(12.5f, -3.0f, 8.0f, 2.0f, angle);
    const cv::Point2f center = rotatedRectUpperLeftToCenter(corner.x, corner.y, 8.0f, 2.0f, angle);
    EXPECT_NEAR(center.x, 12.5f, 1e-5f) << angle;
    EXPECT_NEAR(center.y, -3.0f, 1e-5f) << angle;
  }
}

// A rectangle and the exact integer box expected for it, without tolerance.
struct BoundingCase {
  const char* name;
  cv::RotatedRect rect;
  cv::Rect expected;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const BoundingCase& testCase, std::ostream* out) { *out << testCase.name; }

class BoundingRect : public testing::TestWithParam<BoundingCase> {};

TEST_P(BoundingRect, GivesTheIntegerBox) {
  EXPECT_EQ(boundingRect(GetParam().rect), GetParam().expected);
}

// The unturned box spans x 10 to 20 and has width 10. A turn of 0.001 degrees pushes the edges
// just past whole numbers, so 9.9998 goes down to 9 and 20.0002 up to 21, giving width 12. For x
// from 1500 to 1510 the expected width is 11, and the quarter turn, spanning 45 to 55 by 40 to 60,
// gives 11 x 21. Callers must therefore not assume that the box is as tight as the rectangle's
// sides.
INSTANTIATE_TEST_SUITE_P(
    Boxes, BoundingRect,
    testing::Values(BoundingCase{"UnturnedIsItsOwnBox",
                                 cv::RotatedRect(cv::Point2f(15, 25), cv::Size2f(10, 20), 0.0f),
                                 cv::Rect(10, 15, 10, 20)},
                    BoundingCase{"SlightlyTurnedCoversTheFractionalEdges",
                                 cv::RotatedRect(cv::Point2f(15, 25), cv::Size2f(10, 20), 0.001f),
                                 cv::Rect(9, 14, 12, 22)},
                    BoundingCase{"UnturnedBeyond1024GrowsOnTheFarSide",
                                 cv::RotatedRect(cv::Point2f(1505, 25), cv::Size2f(10, 20), 0.0f),
                                 cv::Rect(1500, 15, 11, 20)},
                    BoundingCase{"QuarterTurnSwapsTheSides",
                                 cv::RotatedRect(cv::Point2f(50, 50), cv::Size2f(20, 10), 90.0f),
                                 cv::Rect(45, 40, 11, 21)}),
    [](const testing::TestParamInfo<BoundingCase>& info) { return info.param.name; });

// The corners are (5, 7) and (15, 13). The expected outline uses an 11 x 7 box because
// cv::rectangle treats a Rect's far edge as exclusive, so it draws up to 5 + 11 - 1 = 15 and 7 + 7
// - 1 = 13.
TEST(DrawRotatedRect, DrawsTheFourEdgesThroughTheCorners) {
  cv::Mat image = cv::Mat::zeros(20, 20, CV_8UC1);
  drawRotatedRect(image, cv::RotatedRect(cv::Point2f(10, 10), cv::Size2f(10, 6), 0.0f),
                  cv::Scalar(255), 1);
  cv::Mat expected = cv::Mat::zeros(20, 20, CV_8UC1);
  cv::rectangle(expected, cv::Rect(5, 7, 11, 7), cv::Scalar(255), 1);
  EXPECT_EQ(cv::countNonZero(image != expected), 0);
}

TEST(DrawRotatedRect, RoundsCornerHalvesToEven) {
  // Corners at x = 2.5 and 7.5 round to 2 and 8; y = 4.5 and 5.5 round to 4 and 6.
  cv::Mat image = cv::Mat::zeros(12, 12, CV_8UC1);
  drawRotatedRect(image, cv::RotatedRect(cv::Point2f(5, 5), cv::Size2f(5, 1), 0.0f),
                  cv::Scalar(255), 1);
  cv::Mat expected = cv::Mat::zeros(12, 12, CV_8UC1);
  cv::rectangle(expected, cv::Rect(2, 4, 7, 3), cv::Scalar(255), 1);
  EXPECT_EQ(cv::countNonZero(image != expected), 0);
}

TEST(FitAxisRect, FitsTheBoxInTheTurnedFrameAndCarriesTheAngle) {
  // The corners of a rectangle turned by 30 degrees, turned upright by the transform.
  const cv::RotatedRect turned(cv::Point2f(60, 40), cv::Size2f(40, 20), 30.0f);
  cv::Point2f corners[4];
  turned.points(corners);
  std::vector<cv::Point> points;
  for (const cv::Point2f& corner : corners) {
    points.emplace_back(cvRound(corner.x), cvRound(corner.y));
  }
  // OpenCV turns counter-clockwise for positive angles here, while a RotatedRect's angle runs
  // clockwise on screen, so the same 30 undoes the rectangle's turn.
  cv::Mat transform = cv::getRotationMatrix2D(turned.center, 30.0, 1.0);
  const cv::RotatedRect fitted = fitAxisRect(points, transform);
  // The fitted angle is the one that brings the upright box back to the points, so it is +30, the
  // opposite sign of what angleFromTransform gives for such a matrix.
  EXPECT_NEAR(fitted.angle, 30.0f, 1e-4f);
  EXPECT_NEAR(fitted.center.x, 60.0f, 1.5f);
  EXPECT_NEAR(fitted.center.y, 40.0f, 1.5f);
  // The expected sides are 41 and 21 instead of 40 and 20, since a box around whole pixels counts
  // both end pixels. The tolerance of 1.5 absorbs the corner rounding above.
  EXPECT_NEAR(fitted.size.width, 41.0f, 1.5f);
  EXPECT_NEAR(fitted.size.height, 21.0f, 1.5f);
}

// An all-zero matrix cannot be inverted, so there is no way back to the points' own frame. The
// result is a centre at (0, 0), not an exception.
TEST(FitAxisRect, SingularTransformPutsTheCentreAtTheOrigin) {
  cv::Mat transform = cv::Mat::zeros(2, 3, CV_64F);
  const cv::RotatedRect fitted = fitAxisRect({cv::Point(3, 4), cv::Point(8, 9)}, transform);
  EXPECT_EQ(fitted.center, cv::Point2f(0, 0));
}

struct ExifCase {
  ExifOrientation orientation;
  cv::RotatedRect expected;
};

class RotateRegionByExifOrientation : public testing::TestWithParam<ExifCase> {};

// The function changes its argument in place, so each case starts from a fresh rectangle.
TEST_P(RotateRegionByExifOrientation, MapsTheRectangleToTheUprightImage) {
  cv::RotatedRect rect(cv::Point2f(0.2f, 0.3f), cv::Size2f(0.4f, 0.1f), 10.0f);
  rotateRegionByExifOrientation(rect, GetParam().orientation);
  expectRotatedRectNear(rect, GetParam().expected, 1e-6f);
}

// Mirroring replaces x by 1 - x, as in TOP_RIGHT: 0.2 becomes 0.8 and the angle changes sign. A
// half turn keeps the angle. The four orientations that exchange the axes swap the centre's
// coordinates and the two sides: RIGHT_TOP turns (0.2, 0.3) into (1 - 0.3, 0.2) = (0.7, 0.2), and
// the swapped sides absorb the quarter turn, so the angle stays 10. The values 0 and 9 lie outside
// the EXIF range of 1 to 8 and leave the rectangle as it was.
INSTANTIATE_TEST_SUITE_P(
    Orientations, RotateRegionByExifOrientation,
    testing::Values(
        ExifCase{ExifOrientation{0}, {cv::Point2f(0.2f, 0.3f), cv::Size2f(0.4f, 0.1f), 10.0f}},
        ExifCase{ExifOrientation::TOP_LEFT,
                 {cv::Point2f(0.2f, 0.3f), cv::Size2f(0.4f, 0.1f), 10.0f}},
        ExifCase{ExifOrientation::TOP_RIGHT,
                 {cv::Point2f(0.8f, 0.3f), cv::Size2f(0.4f, 0.1f), -10.0f}},
        ExifCase{ExifOrientation::BOTTOM_RIGHT,
                 {cv::Point2f(0.8f, 0.7f), cv::Size2f(0.4f, 0.1f), 10.0f}},
        ExifCase{ExifOrientation::BOTTOM_LEFT,
                 {cv::Point2f(0.2f, 0.7f), cv::Size2f(0.4f, 0.1f), -10.0f}},
        ExifCase{ExifOrientation::LEFT_TOP,
                 {cv::Point2f(0.3f, 0.2f), cv::Size2f(0.1f, 0.4f), -10.0f}},
        ExifCase{ExifOrientation::RIGHT_TOP,
                 {cv::Point2f(0.7f, 0.2f), cv::Size2f(0.1f, 0.4f), 10.0f}},
        ExifCase{ExifOrientation::RIGHT_BOTTOM,
                 {cv::Point2f(0.7f, 0.8f), cv::Size2f(0.1f, 0.4f), -10.0f}},
        ExifCase{ExifOrientation::LEFT_BOTTOM,
                 {cv::Point2f(0.3f, 0.8f), cv::Size2f(0.1f, 0.4f), 10.0f}},
        ExifCase{ExifOrientation{9}, {cv::Point2f(0.2f, 0.3f), cv::Size2f(0.4f, 0.1f), 10.0f}}),
    [](const testing::TestParamInfo<ExifCase>& info) {
      // GoogleTest needs unique names made of letters, digits and underscores, so the numeric
      // value is used; it also covers 0 and 9, which have no enumerator name here.
      return "Orientation" + std::to_string(static_cast<unsigned>(info.param.orientation));
    });

class RejectsNonRelativeRectangle : public testing::TestWithParam<cv::RotatedRect> {};

// TOP_LEFT and 0 would not change a valid rectangle, yet they must throw as well, so the range
// check cannot be skipped when there is nothing to turn. The final comparison shows that the
// rectangle is untouched after the throw.
TEST_P(RejectsNonRelativeRectangle, AndLeavesItUnchanged) {
  for (const ExifOrientation orientation :
       {ExifOrientation::TOP_LEFT, ExifOrientation::RIGHT_TOP, ExifOrientation{0}}) {
    cv::RotatedRect rect = GetParam();
    EXPECT_EQ(vyr::test::messageOf<std::invalid_argument>(
                  [&] { rotateRegionByExifOrientation(rect, orientation); }),
              "rotateRegionByExifOrientation: rotatedRect must have relative coordinates");
    expectRotatedRectNear(rect, GetParam(), 0.0f);
  }
}

// Each rectangle breaks the range from 0 to 1 in a single field: width 1.5, centre x -0.1, centre
// y 1.01 and height -0.1. A check that skipped one of these fields would fail its case.
INSTANTIATE_TEST_SUITE_P(
    OutOfUnitRange, RejectsNonRelativeRectangle,
    testing::Values(cv::RotatedRect(cv::Point2f(0.5f, 0.5f), cv::Size2f(1.5f, 0.1f), 0.0f),
                    cv::RotatedRect(cv::Point2f(-0.1f, 0.5f), cv::Size2f(0.5f, 0.1f), 0.0f),
                    cv::RotatedRect(cv::Point2f(0.5f, 1.01f), cv::Size2f(0.5f, 0.1f), 0.0f),
                    cv::RotatedRect(cv::Point2f(0.5f, 0.5f), cv::Size2f(0.5f, -0.1f), 0.0f)));

}  // namespace
