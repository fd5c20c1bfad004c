/*
 * Checks the image preprocessing steps, each invoked as a function object with a source and a
 * destination image, first chained in a Sequence and then one by one. Expected results come either
 * from a direct OpenCV call on the same input or from pixel values small enough to work out by
 * hand. The closing tests cover the factory that turns network parameters into a single step: it
 * gives a Noop when no resize is wanted, and otherwise a resize that needs both width and height.
 */
#include <vyr/algorithms/misc/ImagePreprocessor.hpp>

#include <functional>
#include <list>
#include <memory>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>
#include "support/TestImages.hpp"
#include "support/ThrownMessage.hpp"

namespace {

using vyr::algorithms::misc::CenterCrop;
using vyr::algorithms::misc::ColorSpace;
using vyr::algorithms::misc::Func;
using vyr::algorithms::misc::ImagePreprocessor;
using vyr::algorithms::misc::NeuralNetworkParameters;
using vyr::algorithms::misc::Noop;
using vyr::algorithms::misc::Normalize;
using vyr::algorithms::misc::Pad;
using vyr::algorithms::misc::Resize;
using vyr::algorithms::misc::ResizeMethod;
using vyr::algorithms::misc::Sequence;
using vyr::algorithms::misc::ToFloat;
using vyr::algorithms::neural_net_interface::InferenceEngine;
using Steps = std::list<std::shared_ptr<ImagePreprocessor>>;

cv::Mat noise(cv::Size size) { return vyr::test::noiseImage(size, CV_8UC3, 3); }

using vyr::test::identical;

// Only the size varies between the factory tests; the method stays LETTERBOX, which decides the
// output size expected further down. Passing boost::none leaves that side unset.
NeuralNetworkParameters parameters(boost::optional<unsigned int> width,
                                   boost::optional<unsigned int> height) {
  return NeuralNetworkParameters(InferenceEngine::INTEL, "network.xml", "network.bin",
                                 ResizeMethod::LETTERBOX, ColorSpace::RGB, width, height);
}

// With no step to run, the destination becomes another header on the source's pixels, unlike Noop,
// which copies them.
TEST(Sequence, WithoutStepsSharesTheSourcesPixels) {
  const cv::Mat source = noise({8, 6});
  cv::Mat destination;
  Sequence(Steps{})(source, destination);
  // Constness of a cv::Mat covers its header, not pixels shared with another header, so this write
  // shows up in the const source.
  destination.at<cv::Vec3b>(0, 0) = cv::Vec3b(1, 2, 3);
  EXPECT_EQ(source.at<cv::Vec3b>(0, 0), cv::Vec3b(1, 2, 3));
}

// Each channel becomes (value - 127.5) / 127.5, so 255 gives 1 and 0 gives -1. Both are exact in
// single precision, which allows comparing without a tolerance.
TEST(Sequence, ToFloatThenNormalizeMapsTheEightBitRangeOntoMinusOneToOne) {
  cv::Mat source(1, 2, CV_8UC3);
  source.at<cv::Vec3b>(0, 0) = cv::Vec3b(255, 255, 255);
  source.at<cv::Vec3b>(0, 1) = cv::Vec3b(0, 0, 0);
  cv::Mat destination;
  Sequence(Steps{std::make_shared<ToFloat>(),
                 std::make_shared<Normalize>(cv::Scalar(127.5, 127.5, 127.5, 0),
                                             cv::Scalar(127.5, 127.5, 127.5, 1))})(source,
                                                                                   destination);
  ASSERT_EQ(destination.type(), CV_32FC3);
  EXPECT_EQ(destination.at<cv::Vec3f>(0, 0), cv::Vec3f(1, 1, 1));
  EXPECT_EQ(destination.at<cv::Vec3f>(0, 1), cv::Vec3f(-1, -1, -1));
}

// The crop offset is (256 - 224) / 2 = 16 on both axes, hence the rectangle starting at (16, 16).
TEST(Sequence, ResizeThenCenterCropCutsTheMiddle) {
  const cv::Mat source = noise({640, 480});
  cv::Mat destination;
  Sequence(Steps{std::make_shared<Resize>(cv::Size(256, 256), ResizeMethod::PLAIN),
                 std::make_shared<CenterCrop>(224, 224)})(source, destination);
  cv::Mat resized;
  cv::resize(source, resized, {256, 256}, 0, 0, cv::INTER_LINEAR);
  EXPECT_TRUE(identical(destination, resized(cv::Rect(16, 16, 224, 224))));
}

TEST(Sequence, LeavesTheSourceUnchanged) {
  const cv::Mat source = noise({64, 48});
  // A clone is needed here: plain assignment would share pixels, and the comparison below would
  // hold even if a step wrote into the source.
  const cv::Mat before = source.clone();
  cv::Mat destination;
  Sequence(Steps{std::make_shared<Pad>(70, 50), std::make_shared<Resize>(32, 32)})(source,
                                                                                   destination);
  EXPECT_EQ(destination.size(), cv::Size(32, 32));
  EXPECT_TRUE(identical(source, before));
}

// Pad brings 64 x 48 to 70 x 50, then a crop 80 wide cannot fit into 70 columns and throws, so the
// marking step must never run.
TEST(Sequence, StopsAtTheFirstFailingStep) {
  bool reached = false;
  std::function<void(const cv::Mat&, cv::Mat&)> mark = [&](const cv::Mat&, cv::Mat&) {
    reached = true;
  };
  cv::Mat destination;
  EXPECT_THROW(Sequence(Steps{std::make_shared<Pad>(70, 50), std::make_shared<CenterCrop>(80, 10),
                              std::make_shared<Func>(mark)})(noise({64, 48}), destination),
               std::runtime_error);
  EXPECT_FALSE(reached);
  // Nothing is rolled back on failure: the destination keeps the output of the last step that
  // succeeded.
  EXPECT_EQ(destination.size(), cv::Size(70, 50));
}

TEST(Noop, GivesAnIndependentCopy) {
  const cv::Mat source = noise({8, 6});
  const cv::Mat before = source.clone();
  cv::Mat destination;
  Noop()(source, destination);
  EXPECT_TRUE(identical(destination, source));
  // setTo writes in place, so it would reach the source if the two still shared pixels.
  destination.setTo(cv::Scalar::all(0));
  EXPECT_TRUE(identical(source, before));
}

// Only the element type changes: 200 becomes 200.0, with no division by 255. Scaling is left to
// Normalize.
TEST(ToFloat, KeepsValuesUnscaled) {
  const cv::Mat source(1, 1, CV_8UC3, cv::Scalar(200, 0, 7));
  cv::Mat destination;
  ToFloat()(source, destination);
  ASSERT_EQ(destination.type(), CV_32FC3);
  EXPECT_EQ(destination.at<cv::Vec3f>(0, 0), cv::Vec3f(200, 0, 7));
}

TEST(Func, CallsTheStoredFunction) {
  std::function<void(const cv::Mat&, cv::Mat&)> invert =
      [](const cv::Mat& source, cv::Mat& destination) { cv::bitwise_not(source, destination); };
  const cv::Mat source(1, 1, CV_8UC1, cv::Scalar(10));
  cv::Mat destination;
  const Func step(invert);
  step(source, destination);
  // Inverting the bits of an 8-bit value gives 255 - value, here 255 - 10 = 245.
  EXPECT_EQ(destination.at<unsigned char>(0, 0), 245);
}

TEST(Func, WithoutAFunctionThrowsBadFunctionCall) {
  std::function<void(const cv::Mat&, cv::Mat&)> empty;
  cv::Mat destination;
  // Building the step from an empty function must succeed; only calling it throws. Keeping the
  // construction outside EXPECT_THROW separates the two.
  const Func step(empty);
  EXPECT_THROW(step(noise({2, 2}), destination), std::bad_function_call);
}

// Going from 4:3 to 2:3 distorts the picture, so a method that kept the aspect ratio could not
// pass this comparison.
TEST(Resize, WithoutAMethodStretchesPlainly) {
  const cv::Mat source = noise({64, 48});
  cv::Mat destination;
  Resize(20, 30)(source, destination);
  cv::Mat expected;
  cv::resize(source, expected, {20, 30}, 0, 0, cv::INTER_LINEAR);
  EXPECT_TRUE(identical(destination, expected));
}

// The missing size is an error only when a resize is requested, so the flag has to be looked at
// before the size.
TEST(FromNeuralNetworkParameters, WithoutResizeIsANoopEvenWithoutASize) {
  const auto step =
      ImagePreprocessor::fromNeuralNetworkParameters(parameters(boost::none, boost::none), false);
  EXPECT_NE(std::dynamic_pointer_cast<Noop>(step), nullptr);
}

TEST(FromNeuralNetworkParameters, WithResizeUsesTheNetworksSizeAndMethod) {
  // At the scale 224 / 1000 the 900 rows become 201.6, which comes out as 202.
  const auto step = ImagePreprocessor::fromNeuralNetworkParameters(parameters(224, 100), true);
  const cv::Mat source = noise({1000, 900});
  cv::Mat destination;
  (*step)(source, destination);
  // A letterbox this far from the source's aspect ratio keeps 224 x 202.
  EXPECT_EQ(destination.size(), cv::Size(224, 202));
}

struct MissingSizeCase {
  boost::optional<unsigned int> width;
  boost::optional<unsigned int> height;
  std::string message;
};

class FromNeuralNetworkParametersMissingSize : public testing::TestWithParam<MissingSizeCase> {};

// Width is checked before height, so a request lacking both sides reports the width alone.
TEST_P(FromNeuralNetworkParametersMissingSize, ReportsTheWidthFirst) {
  const MissingSizeCase& c = GetParam();
  EXPECT_EQ(vyr::test::messageOf<std::runtime_error>([&] {
              ImagePreprocessor::fromNeuralNetworkParameters(parameters(c.width, c.height), true);
            }),
            c.message);
}

// The first case fixes the order of the checks; the last one sets the width so that the height
// check is reached.
INSTANTIATE_TEST_SUITE_P(
    Sizes, FromNeuralNetworkParametersMissingSize,
    testing::Values(
        MissingSizeCase{boost::none, boost::none,
                        "NeuralNetworkParameters - 'imageWidth' not set!"},
        MissingSizeCase{boost::none, 100u, "NeuralNetworkParameters - 'imageWidth' not set!"},
        MissingSizeCase{224u, boost::none, "NeuralNetworkParameters - 'imageHeight' not set!"}));

}  // namespace
