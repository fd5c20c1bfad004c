/*
 * Checks how image regions (rectangle, face, circle, polygon) store their geometry in fractions of
 * the image size and cut themselves out of an OpenCV matrix. Two small factories build the usual
 * rectangle and face, and the cases then vary angle, type or coordinates. Rules shared by several
 * inputs run as parameterized suites over tables of cases; the rest are single tests. The cut-out
 * tests rest on the geometry tests, since pixel boxes come from the centre and size checked first.
 * Failures are compared by exact exception message, so rewording one breaks a test here.
 */
#include <vyr/algorithms/segmentation/CircularImageRegion.hpp>
#include <vyr/algorithms/segmentation/FaceImageRegion.hpp>
#include <vyr/algorithms/segmentation/PolygonalImageRegion.hpp>
#include <vyr/algorithms/segmentation/RectangularImageRegion.hpp>

#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>

#include <cmath>
#include <limits>
#include <memory>

#include <gtest/gtest.h>

#include "support/ThrownMessage.hpp"

namespace {

using vyr::test::messageOf;

using vyr::algorithms::segmentation::CircularImageRegion;
using vyr::algorithms::segmentation::FaceImageRegion;
using vyr::algorithms::segmentation::ImageRegion;
using vyr::algorithms::segmentation::PolygonalImageRegion;
using vyr::algorithms::segmentation::RectangularImageRegion;
using vyr::algorithms::segmentation::RegionType;

RectangularImageRegion rectangle(float angle) {
  return RectangularImageRegion("detector", 2, 9, {0.5f, 0.5f}, 0.25f, 0.5f, angle);
}

// Without an angle argument the pair is the upper-left corner, not the centre. The centre becomes
// (0.1 + 0.4 / 2, 0.2 + 0.2 / 2) = (0.3, 0.3).
FaceImageRegion face(RegionType type) {
  return FaceImageRegion("faces", 1, 5, {0.1f, 0.2f}, 0.4f, 0.2f, type);
}

TEST(RectangularImageRegion, FromUpperLeftIsCentredAndUnturned) {
  const RectangularImageRegion region("detector", 3, 11, {0.1f, 0.2f}, 0.4f, 0.2f);
  // The centre is derived as corner plus half the size, so float rounding can creep in and the
  // comparison allows a few units in the last place. The angle below is compared exactly because
  // nothing is computed for it.
  EXPECT_FLOAT_EQ(region.getCenter().first, 0.3f);
  EXPECT_FLOAT_EQ(region.getCenter().second, 0.3f);
  EXPECT_EQ(region.getAngle(), 0.0f);
  EXPECT_EQ(region.getRegionType(), RegionType::RECTANGLE);
  EXPECT_FLOAT_EQ(region.getUpperLeft().first, 0.1f);
  EXPECT_FLOAT_EQ(region.getUpperLeft().second, 0.2f);
  EXPECT_EQ(region.getSegmenter(), "detector");
  EXPECT_EQ(region.getLocalIndex(), 3);
  EXPECT_EQ(region.getGlobalIndex(), 11);
}

// The corner is centre minus half the size, 0.5 - 0.125 = 0.375 and 0.5 - 0.25 = 0.25. A turn of
// 30 degrees must not move it, so it is a corner of the box before turning.
TEST(RectangularImageRegion, UpperLeftIgnoresTheAngle) {
  const RectangularImageRegion region = rectangle(30.0f);
  EXPECT_FLOAT_EQ(region.getUpperLeft().first, 0.375f);
  EXPECT_FLOAT_EQ(region.getUpperLeft().second, 0.25f);
}

TEST(RectangularImageRegion, SetUpperLeftKeepsTheSize) {
  RectangularImageRegion region = rectangle(0.0f);
  region.setUpperLeft({0.0f, 0.1f});
  EXPECT_FLOAT_EQ(region.getCenter().first, 0.125f);
  EXPECT_FLOAT_EQ(region.getCenter().second, 0.35f);
}

// One input angle in degrees, the value the region must keep for it, and whether the region then
// counts as rotated.
struct AngleCase {
  float given;
  float stored;
  bool rotated;
};

class RegionAngle : public testing::TestWithParam<AngleCase> {};

// Runs each angle through both setters and through the rectangle's constructor, so an angle given
// at construction is reduced exactly like one set later.
TEST_P(RegionAngle, IsReducedKeepingItsSign) {
  RectangularImageRegion region = rectangle(0.0f);
  region.setAngle(GetParam().given);
  EXPECT_FLOAT_EQ(region.getAngle(), GetParam().stored);
  EXPECT_EQ(region.isRotated(), GetParam().rotated);

  FaceImageRegion faceRegion = face(RegionType::FACE_4);
  faceRegion.setAngle(GetParam().given);
  EXPECT_FLOAT_EQ(faceRegion.getAngle(), GetParam().stored);
  EXPECT_EQ(faceRegion.isRotated(), GetParam().rotated);

  const RectangularImageRegion constructed = rectangle(GetParam().given);
  EXPECT_FLOAT_EQ(constructed.getAngle(), GetParam().stored);
}

// Whole turns are dropped and the sign survives: 725 - 2 * 360 = 5, while -370 becomes -10 and not
// 350. The last three cases bracket the tolerance of isRotated: 5e-7 of either sign is stored as
// given yet counts as unturned, and 2e-6 already counts as turned.
INSTANTIATE_TEST_SUITE_P(
    Angles, RegionAngle,
    testing::Values(AngleCase{725.0f, 5.0f, true}, AngleCase{370.0f, 10.0f, true},
                    AngleCase{-370.0f, -10.0f, true}, AngleCase{-30.0f, -30.0f, true},
                    AngleCase{360.0f, 0.0f, false}, AngleCase{5e-7f, 5e-7f, false},
                    AngleCase{-5e-7f, -5e-7f, false}, AngleCase{2e-6f, 2e-6f, true}));

// A call that must fail and the full text of its error. The call is wrapped in a function so that
// it runs inside the test body, not while the table is built.
struct TypeRuleCase {
  const char* name;
  std::function<void()> call;
  std::string message;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const TypeRuleCase& testCase, std::ostream* out) { *out << testCase.name; }

class RegionTypeRule : public testing::TestWithParam<TypeRuleCase> {};

// Only a std::runtime_error with exactly this text passes; the exception type is part of the rule.
TEST_P(RegionTypeRule, RejectsForeignTypes) {
  EXPECT_EQ(messageOf<std::runtime_error>(GetParam().call), GetParam().message);
}

// Rectangles and faces append the numeric value of the refused type to the message, circles and
// polygons do not. The value 4000000000 does not fit a signed 32-bit integer, so it shows that the
// number is printed unsigned.
INSTANTIATE_TEST_SUITE_P(
    Messages, RegionTypeRule,
    testing::Values(
        TypeRuleCase{"RectangleWithCircle",
                     [] { rectangle(0.0f).setRegionType(RegionType::CIRCLE); },
                     "RectangularImageRegion::setRegionType Illegal region type! (2)"},
        TypeRuleCase{"RectangleWithLargeValue",
                     [] { rectangle(0.0f).setRegionType(RegionType{4000000000u}); },
                     "RectangularImageRegion::setRegionType Illegal region type! (4000000000)"},
        TypeRuleCase{"CircleWithRectangle",
                     [] {
                       // A temporary is enough here, because the region only has to live until the
                       // setter throws.
                       CircularImageRegion("c", 0, 0, {0.5f, 0.5f}, 0.1f)
                           .setRegionType(RegionType::RECTANGLE);
                     },
                     "CircularImageRegion::setRegionType Illegal region type!"},
        TypeRuleCase{"PolygonWithFace",
                     [] { PolygonalImageRegion("p", 0, 0, {}).setRegionType(RegionType::FACE_4); },
                     "PolygonalImageRegion::setRegionType Illegal region type!"},
        TypeRuleCase{"FaceWithPolygon",
                     [] { face(RegionType::FACE_5).setRegionType(RegionType::POLYGON); },
                     "FaceImageRegion::setRegionType Illegal region type! (3)"},
        TypeRuleCase{"FaceBuiltAsRectangle", [] { face(RegionType::RECTANGLE); },
                     "FaceImageRegion::setRegionType Illegal region type! (1)"},
        TypeRuleCase{
            "FaceBuiltUndefined",
            [] {
              // The constructor with an angle refuses a wrong type too, and its message names
              // setRegionType just as the setter's does. The case before covers the constructor
              // without an angle.
              FaceImageRegion("f", 0, 0, {0.5f, 0.5f}, 0.1f, 0.1f, 10.0f, RegionType::UNDEFINED);
            },
            "FaceImageRegion::setRegionType Illegal region type! (0)"}),
    [](const testing::TestParamInfo<TypeRuleCase>& info) { return info.param.name; });

// The check has to come before the assignment, otherwise a caller that catches the error would be
// left with a rectangle that claims to be a face.
TEST(RegionTypeRule, RejectedTypeLeavesTheStoredOne) {
  RectangularImageRegion region = rectangle(0.0f);
  EXPECT_THROW(region.setRegionType(RegionType::FACE_4), std::runtime_error);
  EXPECT_EQ(region.getRegionType(), RegionType::RECTANGLE);
}

// The parameter is the region type itself, so a further face type needs only one more value in the
// list below.
class FaceType : public testing::TestWithParam<RegionType> {};

// Covers the corner form through the factory and the centre form with an angle, since each
// constructor has to pass the type on.
TEST_P(FaceType, IsAcceptedByBothConstructors) {
  EXPECT_EQ(face(GetParam()).getRegionType(), GetParam());
  EXPECT_EQ(FaceImageRegion("f", 0, 0, {0.5f, 0.5f}, 0.1f, 0.1f, 20.0f, GetParam()).getRegionType(),
            GetParam());
}

INSTANTIATE_TEST_SUITE_P(Faces, FaceType,
                         testing::Values(RegionType::FACE_4, RegionType::FACE_5,
                                         RegionType::FACE_6));

// An eye that was never set is marked by -1 in its centre, width and height. Asking for its
// cut-out is not an error: the result is an empty matrix, which callers can test for.
TEST(FaceImageRegion, NewFaceHasNoEyes) {
  const FaceImageRegion region = face(RegionType::FACE_4);
  EXPECT_EQ(region.getLeftEyeCenter(), std::make_pair(-1.0f, -1.0f));
  EXPECT_EQ(region.getRightEyeCenter(), std::make_pair(-1.0f, -1.0f));
  EXPECT_EQ(region.getLeftEyeWidth(), -1.0f);
  EXPECT_EQ(region.getLeftEyeHeight(), -1.0f);
  EXPECT_EQ(region.getRightEyeWidth(), -1.0f);
  EXPECT_EQ(region.getRightEyeHeight(), -1.0f);
  // The image itself is not empty, so an empty cut-out can only come from the missing eye.
  const cv::Mat image(100, 200, CV_8UC3, cv::Scalar::all(9));
  EXPECT_TRUE(region.getLeftEyeRoi(image).empty());
  EXPECT_TRUE(region.getRightEyeRoi(image).empty());
}

TEST(FaceImageRegion, FromUpperLeftIsCentredAndUnturned) {
  const FaceImageRegion region = face(RegionType::FACE_4);
  EXPECT_FLOAT_EQ(region.getCenter().first, 0.3f);
  EXPECT_FLOAT_EQ(region.getCenter().second, 0.3f);
  EXPECT_EQ(region.getAngle(), 0.0f);
  EXPECT_FLOAT_EQ(region.getUpperLeft().first, 0.1f);
  EXPECT_FLOAT_EQ(region.getUpperLeft().second, 0.2f);
}

// Fills every part of a face with its own values, clones it, then changes the original. Distinct
// numbers for the left and right eye would expose swapped or forgotten fields. Comparisons are
// exact because copying must not recompute anything.
TEST(FaceImageRegion, CloneIsAnIndependentEqualCopy) {
  FaceImageRegion original("faces", 4, 77, {0.4f, 0.5f}, 0.3f, 0.2f, 15.0f, RegionType::FACE_6);
  original.setLeftEye({0.35f, 0.45f}, 0.05f, 0.03f, 400.0f);
  original.setRightEye({0.45f, 0.45f}, 0.06f, 0.04f, -5.0f);
  // The caller owns the clone, so it goes straight into a unique_ptr.
  const std::unique_ptr<FaceImageRegion> copy(original.clone());
  // Both calls change only the original; a clone that shared state with it would fail the checks
  // that follow.
  original.setCenter({0.0f, 0.0f});
  original.init();

  EXPECT_EQ(copy->getSegmenter(), "faces");
  EXPECT_EQ(copy->getLocalIndex(), 4);
  EXPECT_EQ(copy->getGlobalIndex(), 77);
  EXPECT_EQ(copy->getRegionType(), RegionType::FACE_6);
  EXPECT_EQ(copy->getCenter(), std::make_pair(0.4f, 0.5f));
  EXPECT_EQ(copy->getWidth(), 0.3f);
  EXPECT_EQ(copy->getHeight(), 0.2f);
  EXPECT_EQ(copy->getAngle(), 15.0f);
  EXPECT_EQ(copy->getLeftEyeCenter(), std::make_pair(0.35f, 0.45f));
  EXPECT_EQ(copy->getLeftEyeWidth(), 0.05f);
  EXPECT_EQ(copy->getLeftEyeHeight(), 0.03f);
  EXPECT_EQ(copy->getRightEyeCenter(), std::make_pair(0.45f, 0.45f));
  EXPECT_EQ(copy->getRightEyeWidth(), 0.06f);
  EXPECT_EQ(copy->getRightEyeHeight(), 0.04f);
}

// Clones through a pointer to the const base class. Copying only the base part would lose the
// radius, and the cast below would then give null.
TEST(ImageRegionClone, KeepsTheDynamicClass) {
  const std::unique_ptr<const ImageRegion> region =
      std::make_unique<CircularImageRegion>("circles", 1, 2, std::make_pair(0.5f, 0.5f), 0.25f);
  const std::unique_ptr<ImageRegion> copy(region->clone());
  const auto* circle = dynamic_cast<const CircularImageRegion*>(copy.get());
  // An ASSERT, not an EXPECT: the test has to stop here on a null cast, because the next lines
  // dereference the pointer.
  ASSERT_NE(circle, nullptr);
  EXPECT_EQ(circle->getRadius(), 0.25f);
  EXPECT_EQ(circle->getGlobalIndex(), 2);
}

// Clearing the caller's vector after construction must leave the region's two corners in place, so
// it may not hold a reference to the argument.
TEST(PolygonalImageRegion, KeepsItsOwnCopyOfTheCorners) {
  std::vector<std::pair<float, float>> corners{{0.1f, 0.2f}, {0.3f, 0.4f}};
  PolygonalImageRegion region("p", 0, 0, corners);
  corners.clear();
  EXPECT_EQ(region.getPolygon().size(), 2u);
  EXPECT_EQ(region.getRegionType(), RegionType::POLYGON);
}

// Each pixel holds its column and row, so a cut-out shows which pixels it took.
cv::Mat coordinateImage(int cols, int rows) {
  // The constructor takes rows before columns. Two unsigned 16-bit channels hold coordinates up to
  // 65535, and the element type Vec2w used for access has to match this format.
  cv::Mat image(rows, cols, CV_16UC2);
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < cols; ++x) {
      image.at<cv::Vec2w>(y, x) = cv::Vec2w(static_cast<ushort>(x), static_cast<ushort>(y));
    }
  }
  return image;
}

// On a 200 x 100 image the box starts at 0.375 * 200 = 75 and 0.25 * 100 = 25 and measures 0.25 *
// 200 = 50 by 0.5 * 100 = 50 pixels. An equal datastart proves that no pixels were copied, so
// writing to such a cut also writes to the image.
TEST(RegionRoi, UnturnedRectangleIsAViewOfItsPixelBox) {
  const cv::Mat image = coordinateImage(200, 100);
  const cv::Mat cut = rectangle(0.0f).getRoi(image);
  EXPECT_EQ(cut.size(), cv::Size(50, 50));
  EXPECT_EQ(cut.datastart, image.datastart);
  EXPECT_EQ(cut.at<cv::Vec2w>(0, 0), cv::Vec2w(75, 25));
}

// Same box as the rectangle above, checked at its last pixel: 75 + 49 = 124 and 25 + 49 = 74.
TEST(RegionRoi, UnturnedFaceIsAViewOfItsPixelBox) {
  const cv::Mat image = coordinateImage(200, 100);
  const FaceImageRegion region("faces", 0, 0, {0.5f, 0.5f}, 0.25f, 0.5f, 0.0f, RegionType::FACE_4);
  const cv::Mat cut = region.getRoi(image);
  EXPECT_EQ(cut.size(), cv::Size(50, 50));
  EXPECT_EQ(cut.datastart, image.datastart);
  EXPECT_EQ(cut.at<cv::Vec2w>(49, 49), cv::Vec2w(124, 74));
}

// A turned box cannot be expressed as a view, so its pixels are resampled into a matrix of their
// own.
TEST(RegionRoi, TurnedRectangleIsANewUprightMatrix) {
  cv::Mat image = cv::Mat::zeros(100, 200, CV_8UC1);
  // A vertical bar in the middle of the box: turned by 90 degrees it lies along the cut's x axis.
  image(cv::Rect(98, 25, 4, 50)).setTo(255);
  const cv::Mat cut = rectangle(90.0f).getRoi(image);
  // One pixel of slack leaves room for rounding while the turned box is resampled.
  EXPECT_NEAR(cut.cols, 50, 1);
  EXPECT_NEAR(cut.rows, 50, 1);
  EXPECT_NE(cut.datastart, image.datastart);
  // The bar now runs along the middle row, so a point near the left end of that row is bright and
  // one near the top of the middle column is dark. Without the turn it would be the other way
  // round. The thresholds 200 and 50 tolerate interpolation.
  EXPECT_GT(cut.at<uchar>(cut.rows / 2, 10), 200);
  EXPECT_LT(cut.at<uchar>(10, cut.cols / 2), 50);
}

// The centre maps to (400, 200) and the size to 20 x 10, which puts the corner at (390, 195), the
// numbers in the message. A box with no overlap is reported instead of giving an empty matrix.
TEST(RegionRoi, BoxWhollyOutsideFails) {
  const cv::Mat image = cv::Mat::zeros(100, 200, CV_8UC1);
  const RectangularImageRegion region("d", 0, 0, {2.0f, 2.0f}, 0.1f, 0.1f, 0.0f);
  EXPECT_EQ(vyr::test::messageOf<std::invalid_argument>([&] { region.getRoi(image); }),
            "regionOfInterest: Parameter 'bb' ([20 x 10 from (390, 195)]) is outside of "
            "parameter 'img' (size: [200 x 100])");
}

// Holds the region through a shared pointer to its base, so gtest can copy the case without
// slicing the region.
struct UnmappableCase {
  const char* label;
  std::shared_ptr<const ImageRegion> region;
};

void PrintTo(const UnmappableCase& c, std::ostream* out) { *out << c.label; }

class UnmappableRegion : public testing::TestWithParam<UnmappableCase> {};

// Region text can carry coordinates that no pixel box holds; they must fail as an argument
// error instead of overflowing the conversion to pixels.
TEST_P(UnmappableRegion, FailsInsteadOfOverflowing) {
  const cv::Mat image = cv::Mat::zeros(100, 200, CV_8UC1);
  // The text differs from the one for NaN and infinity, so finite but far too large values stay
  // distinguishable from non-finite ones.
  EXPECT_EQ(vyr::test::messageOf<std::invalid_argument>([&] { GetParam().region->getRoi(image); }),
            "ImageRegion::getRoi: region coordinates lie beyond any pixel");
}

// Still a finite float, and still finite after scaling to 200 pixels (2e32), but far beyond the
// range of an int.
const float HUGE_COORDINATE = 1e30f;
const float NOT_A_NUMBER = std::nanf("");

// One unturned box is too far out in x and one turned box in negative y, so both ways of cutting
// are covered. There is no name generator, so the cases are numbered and PrintTo supplies their
// labels.
INSTANTIATE_TEST_SUITE_P(
    Coordinates, UnmappableRegion,
    testing::Values(
        UnmappableCase{"HugeCentre",
                       std::make_shared<RectangularImageRegion>(
                           "r", 0, 0, std::make_pair(HUGE_COORDINATE, 0.5f), 0.1f, 0.1f, 0.0f)},
        UnmappableCase{"HugeTurnedCentre",
                       std::make_shared<RectangularImageRegion>(
                           "r", 0, 0, std::make_pair(0.5f, -HUGE_COORDINATE), 0.1f, 0.1f, 30.0f)}));

// NaN and infinities fail alike, in every field and whether the box is turned or not; a NaN
// angle once passed for an unturned box.
TEST(RegionRoi, CoordinatesThatAreNotFiniteFailWithOneError) {
  const cv::Mat image = cv::Mat::zeros(100, 200, CV_8UC1);
  const float infinity = std::numeric_limits<float>::infinity();
  for (const float bad : {NOT_A_NUMBER, infinity, -infinity}) {
    for (int field = 0; field < 5; ++field) {
      for (const float angle : {0.0f, 30.0f}) {
        float values[5] = {0.5f, 0.5f, 0.1f, 0.1f, angle};
        // For field 4 this overwrites the angle, so both passes of the angle loop then test the
        // same bad angle.
        values[field] = bad;
        const RectangularImageRegion rectangle("r", 0, 0, {values[0], values[1]}, values[2],
                                               values[3], values[4]);
        const FaceImageRegion face("f", 0, 0, {values[0], values[1]}, values[2], values[3],
                                   values[4], RegionType::FACE_4);
        for (const ImageRegion* region : {static_cast<const ImageRegion*>(&rectangle),
                                          static_cast<const ImageRegion*>(&face)}) {
          try {
            region->getRoi(image);
            // Records the failure with its field and value and goes on, so one run lists every
            // combination that does not throw. An exception of another type escapes the catch and
            // fails the test.
            ADD_FAILURE() << "nothing thrown for field " << field << " = " << bad;
          } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(),
                         "ImageRegion::getRoi: region coordinates are not finite numbers");
          }
        }
      }
    }
  }
  // The face box is valid here and only the eye's own angle is bad, so the check has to look at
  // the eye as well.
  FaceImageRegion eyes("f", 0, 0, {0.5f, 0.5f}, 0.2f, 0.2f, 0.0f, RegionType::FACE_4);
  eyes.setLeftEye({0.5f, 0.5f}, 0.1f, 0.1f, NOT_A_NUMBER);
  EXPECT_THROW(eyes.getLeftEyeRoi(image), std::invalid_argument);
}

// The eye's box is 20 x 20 pixels around (50, 50), so it starts at (40, 40). Unlike getRoi on an
// unturned region, the eye cut-out owns its pixels even without a turn.
TEST(RegionRoi, UnturnedEyeIsACopyOfItsBox) {
  const cv::Mat image = coordinateImage(200, 100);
  FaceImageRegion region = face(RegionType::FACE_4);
  region.setLeftEye({0.25f, 0.5f}, 0.1f, 0.2f, 0.0f);
  const cv::Mat eye = region.getLeftEyeRoi(image);
  ASSERT_EQ(eye.size(), cv::Size(20, 20));
  EXPECT_NE(eye.datastart, image.datastart);
  EXPECT_EQ(eye.at<cv::Vec2w>(0, 0), cv::Vec2w(40, 40));
}

// The result keeps the eye's own size, 0.1 * 200 = 20 by 0.1 * 100 = 10. It is not enlarged to the
// upright box that would enclose the turned eye.
TEST(RegionRoi, TurnedRightEyeHasTheEyeSize) {
  const cv::Mat image = cv::Mat::zeros(100, 200, CV_8UC1);
  FaceImageRegion region = face(RegionType::FACE_4);
  region.setRightEye({0.5f, 0.5f}, 0.1f, 0.1f, 30.0f);
  EXPECT_EQ(region.getRightEyeRoi(image).size(), cv::Size(20, 10));
}

// These two classes refuse any cut-out with a std::runtime_error, not the std::invalid_argument
// used for bad coordinates, so callers can tell the two apart.
TEST(RegionRoi, CirclesAndPolygonsAreNotImplemented) {
  const cv::Mat image = cv::Mat::zeros(10, 10, CV_8UC1);
  EXPECT_EQ(messageOf<std::runtime_error>([&] {
              CircularImageRegion("c", 0, 0, {0.5f, 0.5f}, 0.1f).getRoi(image);
            }),
            "CircularImageRegion::getRoi function not implemented yet");
  EXPECT_EQ(
      messageOf<std::runtime_error>([&] { PolygonalImageRegion("p", 0, 0, {}).getRoi(image); }),
      "PolygonalImageRegion::getRoi function not implemented yet");
}

}  // namespace
