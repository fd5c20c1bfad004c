/*
 * Checks cutting a region out of an image, by upright box or by rotated rectangle. A box inside
 * the image gives a view onto the same pixels, one that sticks out gives a zero-padded copy, and
 * one that misses the image throws. The rotated form returns a pair: the upright cut and the 2x3
 * transform that takes image points into it. Images whose pixels encode their position show where
 * content came from, while plain or bar images suit the turned cases, where interpolation would
 * blur such codes.
 */
#include <vyr/algorithms/ip/RegionOfInterest.hpp>

#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>

#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <vyr/algorithms/ip/AffineTransform.hpp>
#include "support/ThrownMessage.hpp"

namespace {

using vyr::algorithms::ip::regionOfInterest;
using vyr::algorithms::ip::transformPoint;

// Each pixel holds its own coordinates, so a cut-out shows where its pixels came from.
cv::Mat coordinateImage(int cols, int rows) {
  cv::Mat image(rows, cols, CV_16UC2);
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < cols; ++x) {
      // One is added to both coordinates so that no image pixel is (0, 0): the pixel at x = 0, y =
      // 0 holds (1, 1), and a zero can only be padding.
      image.at<cv::Vec2w>(y, x) = cv::Vec2w(static_cast<ushort>(x + 1), static_cast<ushort>(y + 1));
    }
  }
  return image;
}

// Compares the start of the underlying buffer, not the first pixel. A view keeps its parent's
// datastart even when it begins further in, so comparing data pointers would miss the sharing.
bool sharesPixels(const cv::Mat& part, const cv::Mat& whole) {
  return part.datastart == whole.datastart;
}

// Filling the cut must change exactly 20 * 10 = 200 image pixels. The two probes are the box's
// first pixel and its last, at x = 40 + 20 - 1 = 59 and y = 35 + 10 - 1 = 44.
TEST(RegionOfInterestBox, InsideIsAWritableView) {
  cv::Mat image = cv::Mat::zeros(80, 100, CV_8UC1);
  cv::Mat cut = regionOfInterest(image, cv::Rect(40, 35, 20, 10));
  EXPECT_EQ(cut.size(), cv::Size(20, 10));
  cut.setTo(7);
  EXPECT_EQ(cv::countNonZero(image), 200);
  EXPECT_EQ(image.at<uchar>(35, 40), 7);
  EXPECT_EQ(image.at<uchar>(44, 59), 7);
}

// The box covers -5 to 4 on both axes, so the image's first pixel lands at (5, 5) in the cut.
TEST(RegionOfInterestBox, PartlyOutsideIsAZeroPaddedCopy) {
  const cv::Mat image = coordinateImage(100, 100);
  const cv::Mat cut = regionOfInterest(image, cv::Rect(-5, -5, 10, 10));
  ASSERT_EQ(cut.size(), cv::Size(10, 10));
  EXPECT_FALSE(sharesPixels(cut, image));
  cv::Mat zeros[2];
  cv::split(cut(cv::Rect(0, 0, 5, 5)), zeros);
  EXPECT_EQ(cv::countNonZero(zeros[0]) + cv::countNonZero(zeros[1]), 0);
  EXPECT_EQ(cv::norm(cut(cv::Rect(5, 5, 5, 5)), image(cv::Rect(0, 0, 5, 5)), cv::NORM_INF), 0.0);
  // Column 9 is x = 4, inside the image, but row 0 is y = -5, so this corner must be padding as
  // well.
  EXPECT_EQ(cut.at<cv::Vec2w>(0, 9), cv::Vec2w(0, 0));
}

// The box starts at 4 and the view ends after 5. Cut pixel (1, 1) is image pixel (5, 5), the last
// one of the view; (2, 2) would be (6, 6), which exists in the parent only.
TEST(RegionOfInterestBox, PadsAViewImageWithZerosNotItsParentsPixels) {
  const cv::Mat image = coordinateImage(10, 10);
  const cv::Mat cut = regionOfInterest(image(cv::Rect(0, 0, 6, 6)), cv::Rect(4, 4, 4, 4));
  // The image is a view of a larger one; the padding is zeros, not the parent's pixels.
  EXPECT_EQ(cut.at<cv::Vec2w>(1, 1), cv::Vec2w(6, 6));
  EXPECT_EQ(cut.at<cv::Vec2w>(2, 2), cv::Vec2w(0, 0));
}

// Sizes are worded as width x height, so the 80-row, 100-column image reads as 100 x 80.
TEST(RegionOfInterestBox, WhollyOutsideNamesBoxAndImage) {
  const cv::Mat image = cv::Mat::zeros(80, 100, CV_8UC1);
  EXPECT_EQ(vyr::test::messageOf<std::invalid_argument>(
                [&] { regionOfInterest(image, cv::Rect(200, 200, 10, 10)); }),
            "regionOfInterest: Parameter 'bb' ([10 x 10 from (200, 200)]) is outside of "
            "parameter 'img' (size: [100 x 80])");
}

// A box without area is not an error, even though one lying wholly outside is.
TEST(RegionOfInterestBox, EmptyBoxGivesAnEmptyMatrix) {
  EXPECT_TRUE(regionOfInterest(cv::Mat::zeros(8, 8, CV_8UC1), cv::Rect()).empty());
}

// Zero itself is refused too, so the limit is exclusive.
TEST(RegionOfInterestRotated, RejectsExpansionNotAboveZero) {
  const cv::Mat image = cv::Mat::zeros(100, 100, CV_8UC1);
  for (const float expansion : {0.0f, -1.0f}) {
    EXPECT_EQ(vyr::test::messageOf<std::runtime_error>([&] {
                regionOfInterest(image, cv::RotatedRect(cv::Point2f(50, 50), cv::Size2f(10, 10), 0),
                                 expansion);
              }),
              "Parameter 'expansion' must be greater than zero!")
        << "nothing thrown for " << expansion;
  }
}

// The rectangle's upper left corner is (50 - 10, 40 - 5) = (40, 35), and the transform subtracts
// it. Unlike the plain box form, the result must not share pixels although the rectangle lies
// inside the image.
TEST(RegionOfInterestRotated, UnturnedIsACopyOfTheBoxWithItsTranslation) {
  const cv::Mat image = coordinateImage(100, 100);
  const auto [cut, transform] =
      regionOfInterest(image, cv::RotatedRect(cv::Point2f(50, 40), cv::Size2f(20, 10), 0.0f), 1.0f);
  ASSERT_EQ(cut.size(), cv::Size(20, 10));
  EXPECT_FALSE(sharesPixels(cut, image));
  EXPECT_EQ(cv::norm(cut, image(cv::Rect(40, 35, 20, 10)), cv::NORM_INF), 0.0);
  const cv::Mat expected = (cv::Mat_<double>(2, 3) << 1, 0, -40, 0, 1, -35);
  EXPECT_EQ(cv::norm(transform, expected, cv::NORM_INF), 0.0);
}

// Expected outcome for one expansion factor. The rectangle's centre must land in the middle of the
// cut, so centerInCut is half of size.
struct TurnedCase {
  const char* name;
  float expansion;
  cv::Size size;
  cv::Point2f centerInCut;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const TurnedCase& testCase, std::ostream* out) { *out << testCase.name; }

class RegionOfInterestTurned : public testing::TestWithParam<TurnedCase> {};

// The rectangle is 40 x 20, so a factor of 1.5 gives 60 x 30 with its centre at (30, 15). The
// factor therefore multiplies the sides; it is not a margin added to them.
TEST_P(RegionOfInterestTurned, CutsTheEnlargedRectangleUpright) {
  const TurnedCase& turned = GetParam();
  const cv::Mat image = cv::Mat::zeros(100, 100, CV_8UC1);
  const auto [cut, transform] = regionOfInterest(
      image, cv::RotatedRect(cv::Point2f(50, 50), cv::Size2f(40, 20), 30.0f), turned.expansion);
  EXPECT_EQ(cut.size(), turned.size);
  EXPECT_EQ(transform.type(), CV_64F);
  const cv::Point2f center = transformPoint(transform, cv::Point2f(50, 50));
  EXPECT_NEAR(center.x, turned.centerInCut.x, 1e-5f);
  EXPECT_NEAR(center.y, turned.centerInCut.y, 1e-5f);
}

INSTANTIATE_TEST_SUITE_P(Expansions, RegionOfInterestTurned,
                         testing::Values(TurnedCase{"AsGiven", 1.0f, {40, 20}, {20, 10}},
                                         TurnedCase{"Enlarged", 1.5f, {60, 30}, {30, 15}}),
                         [](const testing::TestParamInfo<TurnedCase>& info) {
                           return info.param.name;
                         });

TEST(RegionOfInterestRotated, TurnsTheRectangleContentUpright) {
  // A bar turned by 30 degrees, cut out with the same rectangle, lies along the cut's x axis.
  cv::Mat image = cv::Mat::zeros(100, 100, CV_8UC1);
  // The bar shares centre and angle with the cut rectangle below but is only 4 high, so in a
  // 20-high cut it should lie around row 10.
  const cv::RotatedRect bar(cv::Point2f(50, 50), cv::Size2f(40, 4), 30.0f);
  cv::Point2f corners[4];
  bar.points(corners);
  std::vector<cv::Point> polygon;
  for (const cv::Point2f& corner : corners) {
    // The polygon needs whole pixels, which shifts the bar's edges slightly. That is why the
    // checks below probe well inside or outside the bar and use thresholds instead of exact
    // values.
    polygon.emplace_back(cvRound(corner.x), cvRound(corner.y));
  }
  cv::fillConvexPoly(image, polygon, cv::Scalar(255));
  const cv::Mat cut =
      regionOfInterest(image, cv::RotatedRect(bar.center, cv::Size2f(40, 20), 30.0f), 1.0f).first;
  ASSERT_EQ(cut.size(), cv::Size(40, 20));
  // Three probes along row 10 show that the bar runs lengthwise through the cut; rows 2 and 17
  // must be dark. Turning the wrong way would leave the bar slanted and fail the outer probes.
  EXPECT_GT(cut.at<uchar>(10, 20), 200);
  EXPECT_GT(cut.at<uchar>(10, 5), 200);
  EXPECT_GT(cut.at<uchar>(10, 34), 200);
  EXPECT_LT(cut.at<uchar>(2, 20), 50);
  EXPECT_LT(cut.at<uchar>(17, 20), 50);
}

TEST(RegionOfInterestRotated, TurnedCornersOutsideTheBoxShowTheImage) {
  // The cut's growth reads the image around the bounding box, so a bright image gives a cut-out
  // without black corners when the rectangle lies well inside it.
  const cv::Mat image(100, 100, CV_8UC1, cv::Scalar(200));
  const cv::Mat cut =
      regionOfInterest(image, cv::RotatedRect(cv::Point2f(50, 50), cv::Size2f(40, 20), 30.0f), 1.0f)
          .first;
  double minimum = 0.0;
  cv::minMaxLoc(cut, &minimum);
  // Interpolating a constant image gives the same constant, so any value below 200 would mean that
  // padding leaked in.
  EXPECT_EQ(minimum, 200.0);
}

// A width of 0.4 rounds to 0 pixels. The caller then gets an empty cut with a transform that
// leaves points where they are, not an exception.
TEST(RegionOfInterestRotated, CropRoundedAwayGivesEmptyAndIdentity) {
  const cv::Mat image = cv::Mat::zeros(100, 100, CV_8UC1);
  const auto [cut, transform] = regionOfInterest(
      image, cv::RotatedRect(cv::Point2f(50, 50), cv::Size2f(0.4f, 10), 30.0f), 1.0f);
  EXPECT_TRUE(cut.empty());
  EXPECT_EQ(cv::norm(transform, cv::Mat::eye(2, 3, CV_64F), cv::NORM_INF), 0.0);
}

// Only the type is checked here. It differs from the std::runtime_error thrown for a bad
// expansion, so a caller catching one does not catch the other.
TEST(RegionOfInterestRotated, MissingTheImageFailsWithTheBoxMessage) {
  const cv::Mat image = cv::Mat::zeros(80, 100, CV_8UC1);
  EXPECT_THROW(regionOfInterest(
                   image, cv::RotatedRect(cv::Point2f(300, 300), cv::Size2f(10, 10), 30.0f), 1.0f),
               std::invalid_argument);
}

}  // namespace
