/*
 * Checks the image resizing, cropping, padding and normalising functions by their output sizes,
 * exact pixels and error texts. Flat images serve where the place of a picture inside black
 * borders matters, noise where a different sequence of steps has to show in the pixels. The
 * parameterised suites pair a case struct with a printer and a list of worked sizes. High-quality
 * cover is compared with a direct cascade call, and the cascade in turn with plain OpenCV steps.
 * The last suite repeats the operations with one matrix as both source and destination.
 */
#include <vyr/algorithms/misc/ResizePrimitives.hpp>

#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>
#include "support/TestImages.hpp"
#include "support/ThrownMessage.hpp"

namespace {

using vyr::algorithms::misc::ResizeMethod;
namespace misc = vyr::algorithms::misc;

// Noise instead of a flat colour, because a flat image keeps its pixels under different
// interpolations and step orders, and a pixel comparison would then prove little.
cv::Mat noise(cv::Size size, int type = CV_8UC3) { return vyr::test::noiseImage(size, type, 7); }

using vyr::test::identical;

// The bounding box of the non-black pixels: where the picture sits inside its borders.
cv::Rect pictureArea(const cv::Mat& image) {
  // A pixel counts as lit when its grey value is not 0, so the picture needs lit pixels along its
  // edges for the box to be exact. Even the dark colour (1, 2, 3) used in the pad test qualifies:
  // 0.114 * 1 + 0.587 * 2 + 0.299 * 3 is about 2.2, stored as 2.
  cv::Mat grey;
  cv::cvtColor(image, grey, cv::COLOR_BGR2GRAY);
  std::vector<cv::Point> lit;
  cv::findNonZero(grey, lit);
  return cv::boundingRect(lit);
}

TEST(Resize, RejectsUnknownMethodWithoutTouchingDestination) {
  cv::Mat destination(3, 4, CV_8UC1, cv::Scalar(9));
  // Shares the buffer instead of copying it. That also keeps the old memory alive, so a
  // reallocated destination could not land on the same address and pass the pointer check below.
  const cv::Mat before = destination;
  EXPECT_EQ(vyr::test::messageOf<std::runtime_error>([&] {
              misc::resize(noise({8, 8}), destination, {4, 4}, static_cast<ResizeMethod>(9));
            }),
            "ImageWrapper::resize(): Resize method not implemented!");
  EXPECT_EQ(destination.data, before.data);
  EXPECT_EQ(destination.size(), cv::Size(4, 3));
  // The shared header cannot reveal changed pixels, so they are compared with the fill value
  // directly.
  EXPECT_EQ(cv::countNonZero(destination != 9), 0);
}

TEST(Resize, PlainMethodsStretchToExactlyTheTargetWithIdenticalPixels) {
  // The source is 4:3 and the target square, so a method that kept the aspect ratio would already
  // fail the size check.
  const cv::Mat source = noise({640, 480});
  cv::Mat first;
  misc::resize(source, first, {224, 224}, ResizeMethod::PLAIN);
  ASSERT_EQ(first.size(), cv::Size(224, 224));
  for (const ResizeMethod method : {ResizeMethod::PLAIN_1, ResizeMethod::PLAIN_2,
                                    ResizeMethod::PLAIN_3, ResizeMethod::PLAIN_4}) {
    cv::Mat other;
    misc::resize(source, other, {224, 224}, method);
    EXPECT_TRUE(identical(first, other)) << static_cast<int>(method);
  }
}

// The expected result size is separate from the target because a letterbox can come out larger
// than asked. The picture rectangle is in coordinates of the result.
struct LetterboxCase {
  cv::Size source;
  cv::Size target;
  cv::Size result;
  cv::Rect picture;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of its
// type. It makes a failing case readable by its sizes.
void PrintTo(const LetterboxCase& c, std::ostream* out) { *out << c.source << " to " << c.target; }

class Letterbox : public testing::TestWithParam<LetterboxCase> {};

TEST_P(Letterbox, FitsTheLongerSideAndCentresOnBlack) {
  const LetterboxCase& c = GetParam();
  // A flat colour without black stays lit through interpolation, so the bounding box found below
  // ends exactly where the borders begin.
  const cv::Mat source(c.source, CV_8UC3, cv::Scalar(200, 150, 100));
  cv::Mat result;
  misc::resize(source, result, c.target, ResizeMethod::LETTERBOX);
  EXPECT_EQ(result.size(), c.result);
  EXPECT_EQ(pictureArea(result), c.picture);
}

// For 640x480 into 224x224 the factor is 224 / 640 = 0.35, giving a 224x168 picture; of the 56
// spare rows 28 go on top. With a height of 225 there are 57 spare rows, 28 above and 29 below.
// For 1000x900 into 224x100 the width gives 0.224 and a height of 201.6, rounded to 202, which
// exceeds 100, so the result grows to 202 rows.
INSTANTIATE_TEST_SUITE_P(
    Sizes, Letterbox,
    testing::Values(LetterboxCase{{640, 480}, {224, 224}, {224, 224}, {0, 28, 224, 168}},
                    LetterboxCase{{480, 640}, {224, 224}, {224, 224}, {28, 0, 168, 224}},
                    // A square source is fitted by its height.
                    LetterboxCase{{500, 500}, {300, 200}, {300, 200}, {50, 0, 200, 200}},
                    // An odd remainder goes to the bottom (and to the right).
                    LetterboxCase{{640, 480}, {224, 225}, {224, 225}, {0, 28, 224, 168}},
                    LetterboxCase{{480, 640}, {225, 224}, {225, 224}, {28, 0, 168, 224}},
                    // Far from the target's aspect ratio: nothing is cut, the result is taller.
                    LetterboxCase{{1000, 900}, {224, 100}, {224, 202}, {0, 0, 224, 202}}));

// The result has at least the target's width and height; one side matches the target and the other
// may be longer.
struct CoverCase {
  cv::Size source;
  cv::Size target;
  cv::Size result;
};

void PrintTo(const CoverCase& c, std::ostream* out) { *out << c.source << " to " << c.target; }

class Cover : public testing::TestWithParam<CoverCase> {};

TEST_P(Cover, KeepsTheAspectRatioAndCoversTheTargetInBothMethods) {
  const CoverCase& c = GetParam();
  const cv::Mat source = noise(c.source);
  for (const ResizeMethod method : {ResizeMethod::COVER, ResizeMethod::HIGH_QUALITY_COVER}) {
    cv::Mat result;
    misc::resize(source, result, c.target, method);
    EXPECT_EQ(result.size(), c.result) << static_cast<int>(method);
  }
}

// The larger of the two side factors wins. For 640x480 into 224x224 they are 0.35 and 0.4667, so
// the width becomes 298.67, rounded to 299. For 100x100 into 300x200 they are 3 and 2, which gives
// 300x300.
INSTANTIATE_TEST_SUITE_P(Sizes, Cover,
                         testing::Values(CoverCase{{640, 480}, {224, 224}, {299, 224}},
                                         CoverCase{{480, 640}, {224, 224}, {224, 299}},
                                         CoverCase{{6000, 4000}, {384, 256}, {384, 256}},
                                         CoverCase{{100, 100}, {300, 200}, {300, 300}},
                                         CoverCase{{1000, 100}, {50, 50}, {500, 50}}));

// Predicted without resizing, so that a caller can refuse a request before allocating it.
TEST(ResizedSize, IsTheSizeResizeGivesForEveryMethod) {
  // The requests mix shrinking, enlarging, an unchanged size and the letterbox that outgrows its
  // target, since each can round or choose its factor differently.
  const std::vector<std::pair<cv::Size, cv::Size>> requests = {
      {{640, 480}, {224, 224}}, {{480, 640}, {224, 224}},  {{1, 7}, {30, 20}},
      {{101, 33}, {50, 50}},    {{1000, 900}, {224, 100}}, {{7, 3}, {7, 3}}};
  // The bounds are plain numbers, so a method added with a higher value is not covered until the
  // loop is extended. The value 9 is the one the first test expects to be refused.
  for (int value = 0; value <= 8; ++value) {
    const auto method = static_cast<ResizeMethod>(value);
    for (const auto& [source, target] : requests) {
      cv::Mat resized;
      misc::resize(noise(source), resized, target, method);
      // The prediction is a floating-point size but is compared exactly with whole pixels, so it
      // has to be rounded the same way as the real result.
      EXPECT_EQ(misc::resizedSize(source, target, method), cv::Size2d(resized.size()))
          << "method " << value << ", " << source << " to " << target;
    }
  }
  // Covering one column by 65535 rows from a single pixel needs a factor of 65535 on both axes.
  // Actually resizing to that with three bytes per pixel would take about 12.9 GB, so the
  // prediction alone is checked.
  EXPECT_EQ(misc::resizedSize({1, 1}, {1, 65535}, ResizeMethod::HIGH_QUALITY_COVER),
            cv::Size2d(65535, 65535));
}

TEST(Cover, HighQualityCoverUsesTheHalvingCascade) {
  const cv::Mat source = noise({640, 480});
  cv::Mat expected;
  // An empty target makes the factors count, and 224 / 480 is the larger of the two. The result is
  // 299x224; as 640 exceeds 598 and 480 exceeds 448, one halving to 320x240 comes before the last
  // step, and a single direct resize would give other pixels.
  misc::resizeHQ(source, expected, {0, 0}, 224.0 / 480, 224.0 / 480);
  cv::Mat result;
  misc::resize(source, result, {224, 224}, ResizeMethod::HIGH_QUALITY_COVER);
  EXPECT_TRUE(identical(result, expected));
}

// An empty source has sides of 0, from which no scale factor can be computed, so the error has to
// come before that division. The unequal target sides pin the order in the text as width, then
// height.
TEST(Cover, RejectsAnEmptySourceNamingBothSizes) {
  cv::Mat destination;
  for (const ResizeMethod method : {ResizeMethod::COVER, ResizeMethod::HIGH_QUALITY_COVER}) {
    EXPECT_EQ(vyr::test::messageOf<std::runtime_error>([&] {
                misc::resize(cv::Mat(), destination, {224, 100}, method);
              }),
              "ImageWrapper::resize(): Unable to resize image from (0x0) to (224x100)!");
  }
}

// The halvings are the intermediate sizes in order, without the final target; the list is empty
// when the bicubic step is the sole one.
struct CascadeCase {
  cv::Size source;
  cv::Size target;
  std::vector<cv::Size> halvings;
};

void PrintTo(const CascadeCase& c, std::ostream* out) { *out << c.source << " to " << c.target; }

class HalvingCascade : public testing::TestWithParam<CascadeCase> {};

// The reference repeats the halvings with plain OpenCV, so any other number or order of steps
// gives different pixels on a noise image.
TEST_P(HalvingCascade, HalvesWhileMoreThanTwiceTheTargetThenFinishesBicubically) {
  const CascadeCase& c = GetParam();
  const cv::Mat source = noise(c.source);
  cv::Mat expected = source.clone();
  for (const cv::Size& step : c.halvings) {
    // Source and destination can be the same matrix here because each step changes the size, so
    // OpenCV allocates a new buffer while still holding the old one.
    cv::resize(expected, expected, step, 0, 0, cv::INTER_LINEAR);
  }
  cv::resize(expected, expected, c.target, 0, 0, cv::INTER_CUBIC);

  cv::Mat result;
  misc::resizeHQ(source, result, c.target, 0, 0);
  ASSERT_EQ(result.size(), c.target);
  EXPECT_TRUE(identical(result, expected));
}

// An axis is halved while it is more than twice its target: 1000 goes to 500, 250 and 125 for a
// target of 100, and stops because 125 is not above 200. Exactly twice does not count, so 200 to
// 100 has no halving. In the 1000x400 case the height stops at 200 after one step while the width
// goes on to 125.
INSTANTIATE_TEST_SUITE_P(
    Sizes, HalvingCascade,
    testing::Values(CascadeCase{{1000, 1000}, {100, 100}, {{500, 500}, {250, 250}, {125, 125}}},
                    CascadeCase{{1000, 100}, {100, 100}, {{500, 100}, {250, 100}, {125, 100}}},
                    CascadeCase{{100, 1000}, {100, 100}, {{100, 500}, {100, 250}, {100, 125}}},
                    // Both axes while both allow, then the one that still needs it.
                    CascadeCase{{1000, 400}, {100, 100}, {{500, 200}, {250, 200}, {125, 200}}},
                    CascadeCase{{100, 100}, {300, 300}, {}},
                    CascadeCase{{200, 200}, {100, 100}, {}}));

// 101 * 0.5 is 50.5, which has to become 51. Rounding halves to even, as cvRound does, would give
// 50.
TEST(ResizeHQ, RoundsScaledSidesHalfAwayFromZero) {
  cv::Mat result;
  misc::resizeHQ(noise({101, 101}), result, {0, 0}, 0.5, 0.5);
  EXPECT_EQ(result.size(), cv::Size(51, 51));
}

// A target of 0x0 hands the sizing over to the factors; with another target the factors in these
// cases are valid, so the target causes the error.
struct ResizeHQErrorCase {
  cv::Size target;
  double fx;
  double fy;
  std::string message;
};

void PrintTo(const ResizeHQErrorCase& c, std::ostream* out) {
  *out << c.target << " by " << c.fx << " x " << c.fy;
}

class ResizeHQErrors : public testing::TestWithParam<ResizeHQErrorCase> {};

TEST_P(ResizeHQErrors, RejectsNonPositiveSizesAndFactors) {
  const ResizeHQErrorCase& c = GetParam();
  cv::Mat destination;
  EXPECT_EQ(vyr::test::messageOf<std::runtime_error>([&] {
              misc::resizeHQ(noise({10, 10}), destination, c.target, c.fx, c.fy);
            }),
            c.message);
}

// One zero side is not enough to select the factors: 100x0 and 0x100 are refused as targets. The
// two factor cases put the bad value on a different axis each, so both have to be checked.
INSTANTIATE_TEST_SUITE_P(
    Arguments, ResizeHQErrors,
    testing::Values(ResizeHQErrorCase{{100, 0}, 1, 1, "resizeHQ: Target size must be > 0!"},
                    ResizeHQErrorCase{{0, 100}, 1, 1, "resizeHQ: Target size must be > 0!"},
                    ResizeHQErrorCase{{-5, 10}, 1, 1, "resizeHQ: Target size must be > 0!"},
                    ResizeHQErrorCase{{0, 0}, 0, 1, "resizeHQ: Scale factor must be > 0!"},
                    ResizeHQErrorCase{{0, 0}, 1, -0.5, "resizeHQ: Scale factor must be > 0!"}));

// Of the 5 - 2 = 3 spare columns, 3 / 2 = 1 goes before the crop and 2 after it, and likewise for
// rows. The returned rectangle is in source coordinates.
TEST(CenterCrop, CutsTheMiddleLeavingTheOddColumnAndRowAfterIt) {
  const cv::Mat source = noise({5, 5});
  cv::Mat result;
  EXPECT_EQ(misc::centerCrop(source, result, 2, 2), cv::Rect(1, 1, 2, 2));
  EXPECT_TRUE(identical(result, source(cv::Rect(1, 1, 2, 2))));
}

TEST(CenterCrop, FullSizeCropIsAnIndependentCopy) {
  const cv::Mat source = noise({5, 5});
  const cv::Mat original = source.clone();
  cv::Mat result;
  EXPECT_EQ(misc::centerCrop(source, result, 5, 5), cv::Rect(0, 0, 5, 5));
  // If the crop were merely a view of the source, blanking it would blank the source too.
  result.setTo(cv::Scalar::all(0));
  EXPECT_TRUE(identical(source, original));
}

TEST(CenterCrop, RejectsACropLargerThanTheImage) {
  cv::Mat result;
  // Each crop is too large by one pixel on a single axis, so both axes need their own check. A
  // crop equal to the image is still accepted, as the test above shows.
  for (const cv::Size crop : {cv::Size(6, 5), cv::Size(5, 6)}) {
    EXPECT_EQ(vyr::test::messageOf<std::runtime_error>([&] {
                misc::centerCrop(noise({5, 5}), result, crop.width, crop.height);
              }),
              "centerCrop(): Crop size must be smaller than the image size!");
  }
}

TEST(Pad, AddsBlackColumnsOnTheRightAndRowsAtTheBottom) {
  const cv::Mat source(2, 3, CV_8UC3, cv::Scalar(1, 2, 3));
  cv::Mat result;
  misc::pad(source, result, 5, 4);
  ASSERT_EQ(result.size(), cv::Size(5, 4));
  EXPECT_TRUE(identical(result(cv::Rect(0, 0, 3, 2)), source));
  // The comparison before this covers the picture area; this one shows that the added columns and
  // rows are black.
  EXPECT_EQ(pictureArea(result), cv::Rect(0, 0, 3, 2));
}

TEST(Pad, BordersOfAViewAreBlackNotTheSurroundingPixels) {
  const cv::Mat whole(10, 10, CV_8UC3, cv::Scalar(255, 255, 255));
  cv::Mat result;
  // For a view, OpenCV's border functions take the real neighbouring pixels unless the border is
  // isolated. Here these are white, so they would enlarge the lit area beyond 3x3.
  misc::pad(whole(cv::Rect(2, 2, 3, 3)), result, 5, 5);
  EXPECT_EQ(pictureArea(result), cv::Rect(0, 0, 3, 3));
}

TEST(Pad, RejectsAPadSmallerThanTheImage) {
  cv::Mat result;
  // The first size is too narrow for the 3x2 image and the second too low, so neither axis can go
  // unchecked.
  for (const cv::Size size : {cv::Size(2, 2), cv::Size(3, 1)}) {
    EXPECT_EQ(vyr::test::messageOf<std::runtime_error>([&] {
                misc::pad(noise({3, 2}), result, size.width, size.height);
              }),
              "pad(): Pad size must be at least the size of the image!");
  }
}

TEST(Normalize, SubtractsTheMeanAndDividesByTheDeviationPerChannel) {
  const cv::Mat source(1, 1, CV_32FC3, cv::Scalar(3, 4, 5));
  cv::Mat result;
  // Each channel gives 1: (3 - 1) / 2, (4 - 2) / 2 and (5 - 3) / 2. The fourth pair, 0 and 1,
  // would change nothing and stands for a channel the image lacks.
  misc::normalize(source, result, {1, 2, 3, 0}, {2, 2, 2, 1});
  ASSERT_EQ(result.type(), CV_32FC3);
  EXPECT_EQ(result.at<cv::Vec3f>(0, 0), cv::Vec3f(1, 1, 1));
}

TEST(Normalize, KeepsAnEightBitSourceEightBit) {
  const cv::Mat source(1, 1, CV_8UC3, cv::Scalar(10, 100, 255));
  cv::Mat result;
  // Results outside 0 to 255 are clamped, not wrapped: (10 - 20) / 1 = -10 becomes 0 and (255 - 5)
  // / 0.5 = 500 becomes 255, while 100 / 4 = 25 fits.
  misc::normalize(source, result, {20, 0, 5, 0}, {1, 4, 0.5, 1});
  ASSERT_EQ(result.type(), CV_8UC3);
  EXPECT_EQ(result.at<cv::Vec3b>(0, 0), cv::Vec3b(0, 25, 255));
}

// Mean and deviation are given as four values each, so a fifth channel would have none.
TEST(Normalize, RejectsMoreThanFourChannels) {
  cv::Mat result;
  EXPECT_EQ(vyr::test::messageOf<std::runtime_error>([&] {
              misc::normalize(cv::Mat(2, 2, CV_32FC(5)), result, {0, 0, 0, 0}, {1, 1, 1, 1});
            }),
            "normalize(): Cannot handle more than 4 channels!");
}

// Steps of a preprocessor chain run with one matrix as both source and destination.
struct Operation {
  std::string name;
  // Both parameters may refer to the same matrix, so an operation that replaces the destination
  // also replaces what it sees as its source.
  std::function<void(const cv::Mat&, cv::Mat&)> apply;
};

void PrintTo(const Operation& operation, std::ostream* out) { *out << operation.name; }

class InPlace : public testing::TestWithParam<Operation> {};

TEST_P(InPlace, GivesTheSameResultAsIntoAnotherMatrix) {
  const cv::Mat source = noise({64, 48});
  cv::Mat separate;
  GetParam().apply(source, separate);
  // A clone keeps the source untouched by the shared run. An operation that writes or resizes the
  // destination before it has finished reading the source gives a different result here.
  cv::Mat shared = source.clone();
  GetParam().apply(shared, shared);
  EXPECT_TRUE(identical(shared, separate));
}

INSTANTIATE_TEST_SUITE_P(
    Operations, InPlace,
    testing::Values(Operation{"plain",
                              [](const cv::Mat& s, cv::Mat& d) {
                                misc::resize(s, d, {20, 20}, ResizeMethod::PLAIN);
                              }},
                    Operation{"letterbox",
                              [](const cv::Mat& s, cv::Mat& d) {
                                misc::resize(s, d, {20, 20}, ResizeMethod::LETTERBOX);
                              }},
                    Operation{"high quality",
                              [](const cv::Mat& s, cv::Mat& d) {
                                misc::resize(s, d, {20, 20}, ResizeMethod::HIGH_QUALITY);
                              }},
                    Operation{"cover",
                              [](const cv::Mat& s, cv::Mat& d) {
                                misc::resize(s, d, {20, 20}, ResizeMethod::COVER);
                              }},
                    Operation{"high-quality cover",
                              [](const cv::Mat& s, cv::Mat& d) {
                                // From 64x48 the result is 27x20, and both sides are more than
                                // twice that, so this case also runs a halving to 32x24 in place.
                                misc::resize(s, d, {20, 20}, ResizeMethod::HIGH_QUALITY_COVER);
                              }},
                    Operation{"centre crop",
                              [](const cv::Mat& s, cv::Mat& d) { misc::centerCrop(s, d, 30, 20); }},
                    Operation{"pad", [](const cv::Mat& s, cv::Mat& d) { misc::pad(s, d, 70, 50); }},
                    Operation{"normalize", [](const cv::Mat& s, cv::Mat& d) {
                                // Size and type stay the same, so the destination's buffer can be
                                // reused and pixels overwritten while they are being read.
                                misc::normalize(s, d, {10, 20, 30, 0}, {2, 2, 2, 1});
                              }}));

}  // namespace
