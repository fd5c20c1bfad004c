/*
 * Checks the conversions between 2x3 and 3x3 affine matrices, and the helpers that build a
 * translation, map a point and read an angle. Much of it concerns memory: a matrix already in the
 * wanted shape is returned sharing its data, while a change of shape gives separate data. The
 * sharing tests write to the input after converting and then look at the result. Bad input is
 * covered by a table of cases, each with its exact message.
 */
#include <vyr/algorithms/ip/AffineTransform.hpp>

#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>

#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include "support/ThrownMessage.hpp"

namespace {

using vyr::test::messageOf;

using vyr::algorithms::ip::angleFromTransform;
using vyr::algorithms::ip::makeAffine2x3;
using vyr::algorithms::ip::makeAffine3x3;
using vyr::algorithms::ip::makeTranslationMatrix3x3;
using vyr::algorithms::ip::transformPoint;

// Its upper two rows equal the 2x3 matrices used below, so one form can be the expected result of
// converting the other.
cv::Mat affine3x3() { return (cv::Mat_<double>(3, 3) << 1, 2, 3, 4, 5, 6, 0, 0, 1); }

TEST(MakeAffine3x3, SharesDataOfA3x3Matrix) {
  cv::Mat input = affine3x3();
  cv::Mat result = makeAffine3x3(input);
  // Written after the conversion on purpose: the new value can show up in the result only if both
  // headers point at the same data.
  input.at<double>(0, 0) = 42.0;
  EXPECT_EQ(result.at<double>(0, 0), 42.0);
}

TEST(MakeAffine3x3, AppendsTheAffineRowToA2x3Matrix) {
  const cv::Mat input = (cv::Mat_<double>(2, 3) << 1, 2, 3, 4, 5, 6);
  const cv::Mat result = makeAffine3x3(input);
  EXPECT_EQ(cv::norm(result, affine3x3(), cv::NORM_INF), 0.0);
  EXPECT_NE(result.data, input.data);
}

TEST(MakeAffine2x3, SharesDataOfA2x3Matrix) {
  cv::Mat input = (cv::Mat_<double>(2, 3) << 1, 2, 3, 4, 5, 6);
  cv::Mat result = makeAffine2x3(input);
  input.at<double>(1, 2) = 42.0;
  EXPECT_EQ(result.at<double>(1, 2), 42.0);
}

TEST(MakeAffine2x3, CopiesTheTopOfAnAffine3x3Matrix) {
  cv::Mat input = affine3x3();
  const cv::Mat result = makeAffine2x3(input);
  // The opposite of the sharing tests: the result must still hold 1 here after the input changes
  // to 42.
  input.at<double>(0, 0) = 42.0;
  const cv::Mat expected = (cv::Mat_<double>(2, 3) << 1, 2, 3, 4, 5, 6);
  EXPECT_EQ(cv::norm(result, expected, cv::NORM_INF), 0.0);
}

// One failing conversion: the function to call, the matrix it must refuse and the full text it
// must throw.
struct MatrixFailure {
  const char* name;
  std::function<cv::Mat(const cv::Mat&)> convert;
  cv::Mat input;
  std::string message;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const MatrixFailure& testCase, std::ostream* out) { *out << testCase.name; }

class AffineConversionFailure : public testing::TestWithParam<MatrixFailure> {};

TEST_P(AffineConversionFailure, ThrowsItsMessage) {
  const MatrixFailure& failure = GetParam();
  EXPECT_EQ(messageOf<std::runtime_error>([&] { failure.convert(failure.input); }),
            failure.message);
}

// The last element is off by only 1e-7, so a check with a looser tolerance than that would let
// this matrix through.
cv::Mat nearlyAffine() {
  cv::Mat result = affine3x3();
  result.at<double>(2, 2) = 1.0000001;
  return result;
}

// The last case is wrong in both depth and shape and expects the depth message, which fixes the
// order of the two checks.
INSTANTIATE_TEST_SUITE_P(
    Messages, AffineConversionFailure,
    testing::Values(MatrixFailure{"To3x3FloatDepth", makeAffine3x3, cv::Mat::eye(3, 3, CV_32F),
                                  "makeAffine3x3 - Invalid matrix depth!"},
                    MatrixFailure{"To3x3WrongShape", makeAffine3x3, cv::Mat::eye(3, 2, CV_64F),
                                  "makeAffine3x3 - Invalid matrix dimensions!"},
                    MatrixFailure{"To2x3FloatDepth", makeAffine2x3, cv::Mat::eye(2, 3, CV_32F),
                                  "makeAffine2x3 - Invalid matrix depth!"},
                    MatrixFailure{"To2x3WrongShape", makeAffine2x3, cv::Mat::eye(4, 3, CV_64F),
                                  "makeAffine2x3 - Invalid matrix dimensions!"},
                    MatrixFailure{"To2x3LastRowNotExactlyOne", makeAffine2x3, nearlyAffine(),
                                  "makeAffine2x3 - Matrix is not affine!"},
                    MatrixFailure{"To2x3DepthBeforeShape", makeAffine2x3,
                                  cv::Mat::eye(4, 4, CV_32F),
                                  "makeAffine2x3 - Invalid matrix depth!"}),
    [](const testing::TestParamInfo<MatrixFailure>& info) { return info.param.name; });

TEST(MakeTranslationMatrix3x3, PutsTheOffsetInTheLastColumn) {
  const cv::Mat expected = (cv::Mat_<double>(3, 3) << 1, 0, 2.5, 0, 1, -4, 0, 0, 1);
  EXPECT_EQ(cv::norm(makeTranslationMatrix3x3(cv::Point2f(2.5f, -4.0f)), expected, cv::NORM_INF),
            0.0);
}

// Rounding down would give y = -3 and rounding to nearest would give (3, -3), so the expected (2,
// -2) rules out both.
TEST(TransformPoint, TruncatesIntegerResultsTowardZero) {
  // Maps (1, 1) to (2.9, -2.9).
  const cv::Mat_<double> m = (cv::Mat_<double>(2, 3) << 1, 0, 1.9, 0, 1, -3.9);
  EXPECT_EQ(transformPoint(m, cv::Point(1, 1)), cv::Point(2, -2));
}

// By hand: x = 1*1 + 2*(-1) + 3 = 2 and y = 4*1 + 5*(-1) + 6 = 5.
TEST(TransformPoint, AcceptsThe3x3Form) {
  const cv::Mat_<double> m = affine3x3();
  const cv::Point2f result = transformPoint(m, cv::Point2f(1.0f, -1.0f));
  EXPECT_FLOAT_EQ(result.x, 2.0f);
  EXPECT_FLOAT_EQ(result.y, 5.0f);
}

// OpenCV builds its matrix for counter-clockwise angles, hence the flipped sign. The second matrix
// also scales by 2, which must not affect the angle, and neither may the centre of rotation.
TEST(AngleFromTransform, IsTheNegatedAngleOfARotationMatrix) {
  EXPECT_NEAR(angleFromTransform(cv::getRotationMatrix2D(cv::Point2f(7, 3), 30.0, 1.0)), -30.0,
              1e-12);
  EXPECT_NEAR(angleFromTransform(cv::getRotationMatrix2D(cv::Point2f(0, 0), -135.0, 2.0)), 135.0,
              1e-12);
}

}  // namespace
