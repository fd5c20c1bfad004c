// The committed default networks, loaded as a host loads them: through the network factory, the
// landscape network with its input and the portrait network with the transposed input.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <vyr/algorithms/misc/NeuralNetFactory.hpp>
#include <vyr/algorithms/misc/NeuralNetworkParameters.hpp>
#include <vyr/algorithms/misc/ResizePrimitives.hpp>

#include "support/RequireSamplePhotographs.hpp"
#include "support/SampleImages.hpp"

namespace {

using vyr::algorithms::misc::ColorSpace;
using vyr::algorithms::misc::NeuralNetFactory;
using vyr::algorithms::misc::NeuralNetworkParameters;
using vyr::algorithms::misc::ResizeMethod;
namespace nni = vyr::algorithms::neural_net_interface;

// The landscape network takes 384 x 256 and the portrait network 256 x 384. The same two constants
// serve both, swapped, so a change here alters the input size requested from both networks.
constexpr unsigned int LONG_SIDE = 384;
constexpr unsigned int SHORT_SIDE = 256;
// Both names must match the outputs stored in the committed networks. A layer is looked up by this
// text, and the load test compares the complete set of output names with these two.
const std::string OUTPUT_LAYER = "quality";
const std::string CAUSES_LAYER = "causes";
// The order of the values of the cause layer.
enum Cause { BLUR, NOISE, COMPRESSION, UNDER_EXPOSURE, OVER_EXPOSURE, LOW_CONTRAST, CAUSE_COUNT };

// The description and the weights share one base name under models/ in the source tree, so the
// tests read the committed files. The width and height given here are what the load test later
// expects of the network's input shape.
NeuralNetworkParameters parametersFor(const std::string& network, unsigned int width,
                                      unsigned int height) {
  const std::string base = std::string(VYR_SOURCE_DIR) + "/models/" + network;
  NeuralNetworkParameters::Fields fields(nni::InferenceEngine::INTEL, base + ".xml", base + ".bin",
                                         ResizeMethod::HIGH_QUALITY_COVER, ColorSpace::BGR);
  fields.imageWidth = width;
  fields.imageHeight = height;
  fields.layerUsedByTagger = OUTPUT_LAYER;
  return NeuralNetworkParameters(fields);
}

// The tagger's preparation: cover resize, then the centred window of the target size.
cv::Mat prepare(const cv::Mat& photograph, int width, int height) {
  // After the cover resize one side fits and the other may be too long. A 600 x 600 photograph
  // prepared for 384 x 256 is scaled by 0.64 to 384 x 384, and the crop then drops 64 rows at the
  // top and 64 at the bottom.
  cv::Mat covering;
  vyr::algorithms::misc::resize(photograph, covering, cv::Size(width, height),
                                ResizeMethod::HIGH_QUALITY_COVER);
  cv::Mat window;
  vyr::algorithms::misc::centerCrop(covering, window, width, height);
  return window;
}

cv::Mat gaussianNoise(const cv::Mat& image, double sigma) {
  // The fixed seed gives the same noise for the same image size on each call, so a comparison of
  // scores does not change from run to run.
  cv::RNG generator(7);
  cv::Mat noise(image.size(), CV_32FC3);
  generator.fill(noise, cv::RNG::NORMAL, cv::Scalar::all(0.0), cv::Scalar::all(sigma));
  // The sum is made in floating point because the noise has negative values. Only the conversion
  // back to 8 bits rounds and limits: 250 + 20 ends as 255, and 5 - 12 as 0.
  cv::Mat sum;
  image.convertTo(sum, CV_32FC3);
  sum += noise;
  cv::Mat noisy;
  sum.convertTo(noisy, CV_8UC3);
  return noisy;
}

// A quarter of the light, applied to linear values with a display gamma of 2.2.
cv::Mat underExposed(const cv::Mat& image) {
  // One entry for each 8-bit value; cv::LUT applies this single-channel table to every channel.
  // The two powers reduce to one factor, 0.25 to the power 1/2.2, about 0.533: 255 becomes 136 and
  // 128 becomes 68.
  cv::Mat table(1, 256, CV_8U);
  for (int value = 0; value < 256; ++value) {
    const double linear = std::pow(value / 255.0, 2.2) * 0.25;
    table.at<unsigned char>(value) =
        cv::saturate_cast<unsigned char>(std::pow(linear, 1.0 / 2.2) * 255.0);
  }
  cv::Mat dark;
  cv::LUT(image, table, dark);
  return dark;
}

cv::Mat blurred(const cv::Mat& image) {
  cv::Mat result;
  // With an empty kernel size OpenCV derives the kernel from the standard deviation. The 2.5
  // counts pixels of the image passed in, so a photograph blurred before it is shrunk reaches the
  // network with a weaker blur than a window blurred at its final size.
  cv::GaussianBlur(image, result, cv::Size(0, 0), 2.5);
  return result;
}

// `score` gives `image` a rating inside (0, 1), above those of its blurred, noisy and dark copies.
void expectAboveItsDegradedCopies(const std::function<float(const cv::Mat&)>& score,
                                  const cv::Mat& image) {
  // The comparisons are strict, so a network stuck at one value fails, and so does one that gives
  // the original exactly 0 or 1.
  const float pristine = score(image);
  EXPECT_GT(pristine, 0.0F);
  EXPECT_LT(pristine, 1.0F);
  EXPECT_GT(pristine, score(blurred(image)));
  EXPECT_GT(pristine, score(gaussianNoise(image, 16.0)));
  EXPECT_GT(pristine, score(underExposed(image)));
}

// One parameter of the test suite. The name is also the key of the network in the factory's map,
// so it must equal a key registered by the fixture.
struct Orientation {
  std::string name;
  unsigned int width;
  unsigned int height;
};

// GoogleTest finds this function through the namespace of Orientation and uses it to print the
// parameter in its messages. Without it the struct would be shown as raw bytes.
void PrintTo(const Orientation& orientation, std::ostream* out) { *out << orientation.name; }

// Runs each of its tests once per orientation. GoogleTest constructs a new fixture for each run,
// so no test sees a factory used by another; both networks are registered each time, and the
// parameter's name picks the one under test.
class DefaultQualityNetworkTest : public ::testing::TestWithParam<Orientation> {
 protected:
  DefaultQualityNetworkTest() {
    factory.setParameterMap(
        {{"image-quality-h", parametersFor("image-quality", LONG_SIDE, SHORT_SIDE)},
         {"image-quality-v", parametersFor("image-quality-portrait", SHORT_SIDE, LONG_SIDE)}});
  }

  // Prepares the photograph at the size of the current orientation, asks the network for one layer
  // and returns that layer's values for the single image sent.
  std::vector<float> output(const cv::Mat& photograph, const std::string& layer) {
    const auto& net = factory.getNeuralNet(GetParam().name, true);
    const cv::Mat input = prepare(photograph, static_cast<int>(GetParam().width),
                                  static_cast<int>(GetParam().height));
    const auto outputs = net->forward(nni::InputData(input), {layer}, boost::none);
    // The flattened result has one inner vector for each image of the batch. One image goes in, so
    // one vector is expected.
    const auto values = outputs.at(layer)->flatten();
    EXPECT_EQ(values.size(), 1U);
    return values.front();
  }

  float score(const cv::Mat& photograph) {
    const std::vector<float> values = output(photograph, OUTPUT_LAYER);
    EXPECT_EQ(values.size(), 1U);
    return values.front();
  }

  // For the portrait run the photograph is transposed, so that the cover crop keeps the same part
  // of the scene as in landscape. Transposing mirrors along the diagonal and is not a rotation.
  cv::Mat fruits() const {
    cv::Mat photograph =
        cv::imread(vyr::test::samplePhotograph("fruits.jpg").string(), cv::IMREAD_COLOR);
    EXPECT_FALSE(photograph.empty());
    if (GetParam().height > GetParam().width) {
      cv::transpose(photograph, photograph);
    }
    return photograph;
  }

  NeuralNetFactory factory;
};

TEST_P(DefaultQualityNetworkTest, LoadsWithTheInputOfItsOrientation) {
  const auto& net = factory.getNeuralNet(GetParam().name, true);
  EXPECT_EQ(net->getInputShape().getWidth(), GetParam().width);
  EXPECT_EQ(net->getInputShape().getHeight(), GetParam().height);
  // The comparison is about the set of names and not their order in the network, hence the sort;
  // "causes" comes before "quality". This test needs no photograph and runs without the samples.
  std::vector<std::string> outputs = net->getOutputNames();
  std::sort(outputs.begin(), outputs.end());
  EXPECT_EQ(outputs, (std::vector<std::string>{CAUSES_LAYER, OUTPUT_LAYER}));
}

TEST_P(DefaultQualityNetworkTest, ScoresPristinePhotographAboveItsDegradedVersions) {
  // This must come before fruits(), which reads the sample file. The copies are degraded at full
  // size, and score() then prepares each one just as it prepares the original.
  VYR_SKIP_WITHOUT_SAMPLE_PHOTOGRAPHS();
  expectAboveItsDegradedCopies([this](const cv::Mat& image) { return score(image); }, fruits());
}

// Each degraded copy raises the strength of its own cause above that of the pristine photograph
// and above every other cause of the copy.
TEST_P(DefaultQualityNetworkTest, ReportsTheCauseOfEachDegradationAsItsStrongest) {
  VYR_SKIP_WITHOUT_SAMPLE_PHOTOGRAPHS();
  const cv::Mat photograph = fruits();
  const std::vector<float> pristine = output(photograph, CAUSES_LAYER);
  ASSERT_EQ(pristine.size(), static_cast<std::size_t>(CAUSE_COUNT));
  // The cause doubles as the index of its value in the layer, while the name only labels failures.
  struct Case {
    const char* name;
    cv::Mat image;
    Cause cause;
  };
  for (const Case& degraded : {Case{"blurred", blurred(photograph), BLUR},
                               Case{"noisy", gaussianNoise(photograph, 16.0), NOISE},
                               Case{"under-exposed", underExposed(photograph), UNDER_EXPOSURE}}) {
    const std::vector<float> causes = output(degraded.image, CAUSES_LAYER);
    ASSERT_EQ(causes.size(), static_cast<std::size_t>(CAUSE_COUNT));
    for (const float strength : causes) {
      EXPECT_GE(strength, 0.0F) << degraded.name;
      EXPECT_LE(strength, 1.0F) << degraded.name;
    }
    // The margin keeps a tiny rise from counting: if the original has 0.05 for blur, the blurred
    // copy needs more than 0.15.
    EXPECT_GT(causes[degraded.cause], pristine[degraded.cause] + 0.1F) << degraded.name;
    // The distance to the largest value is its index, compared with the enumerator. For the noisy
    // copy it must be 1, the second value. On a tie max_element returns the first.
    EXPECT_EQ(std::max_element(causes.begin(), causes.end()) - causes.begin(), degraded.cause)
        << degraded.name;
  }
}

INSTANTIATE_TEST_SUITE_P(BothOrientations, DefaultQualityNetworkTest,
                         ::testing::Values(Orientation{"image-quality-h", LONG_SIDE, SHORT_SIDE},
                                           Orientation{"image-quality-v", SHORT_SIDE, LONG_SIDE}),
                         [](const auto& info) {
                           // This text becomes the suffix of the test name, where GoogleTest
                           // accepts only letters, digits and underscores. The parameter's own
                           // name contains hyphens and could not be used.
                           return info.param.height > info.param.width ? "Portrait" : "Landscape";
                         });

// The portrait network turns its input and runs the landscape network: a photograph turned to
// portrait gets the score and the causes of the photograph itself.
TEST(DefaultQualityNetworksTest, PortraitNetworkRatesTheTurnedPhotographAsTheLandscapeNetwork) {
  VYR_SKIP_WITHOUT_SAMPLE_PHOTOGRAPHS();
  NeuralNetFactory factory;
  factory.setParameterMap(
      {{"landscape", parametersFor("image-quality", LONG_SIDE, SHORT_SIDE)},
       {"portrait", parametersFor("image-quality-portrait", SHORT_SIDE, LONG_SIDE)}});
  const cv::Mat photograph =
      cv::imread(vyr::test::samplePhotograph("fruits.jpg").string(), cv::IMREAD_COLOR);
  ASSERT_FALSE(photograph.empty());
  // The photograph is prepared once and the finished input is transposed. Preparing it separately
  // for each network would let differences in resampling show up as differences between the
  // networks.
  const cv::Mat landscape = prepare(photograph, LONG_SIDE, SHORT_SIDE);
  cv::Mat portrait;
  cv::transpose(landscape, portrait);
  // Both layers come from one forward call and are joined into one list: index 0 is the score, and
  // indices 1 to 6 are the causes in the order of the enum.
  const auto outputs = [&factory](const std::string& name, const cv::Mat& input) {
    const auto values =
        factory.getNeuralNet(name, true)
            ->forward(nni::InputData(input), {OUTPUT_LAYER, CAUSES_LAYER}, boost::none);
    std::vector<float> flat = values.at(OUTPUT_LAYER)->flatten().front();
    const std::vector<float> causes = values.at(CAUSES_LAYER)->flatten().front();
    flat.insert(flat.end(), causes.begin(), causes.end());
    return flat;
  };
  const std::vector<float> expected = outputs("landscape", landscape);
  const std::vector<float> turned = outputs("portrait", portrait);
  ASSERT_EQ(turned.size(), 1U + CAUSE_COUNT);
  ASSERT_EQ(expected.size(), turned.size());
  for (std::size_t index = 0; index < expected.size(); ++index) {
    // The tolerance allows for rounding, since the two networks need not calculate in the same
    // order.
    EXPECT_NEAR(turned[index], expected[index], 1e-3F) << "output value " << index;
  }
}

// The committed detail network rates a 224 x 224 window of a photograph at its own resolution:
// the sharp window above the same window blurred, noisy or dark; a blurred or noisy window
// raises its own cause most, and the causes of the whole frame (exposure, contrast), which a
// window does not judge, stay 0 whatever the window.
class DefaultDetailNetworkTest : public ::testing::Test {
 protected:
  static constexpr int SIDE = 224;

  // No input size is set here, unlike in parametersFor(); the first test below checks that the
  // network itself reports 224 x 224.
  DefaultDetailNetworkTest() {
    const std::string base = std::string(VYR_SOURCE_DIR) + "/models/image-quality-detail";
    NeuralNetworkParameters::Fields fields(nni::InferenceEngine::INTEL, base + ".xml",
                                           base + ".bin", ResizeMethod::PLAIN, ColorSpace::BGR);
    factory.setParameterMap({{"detail", NeuralNetworkParameters(fields)}});
  }

  // Nothing is resized or cropped here, so the caller must pass a window of SIDE x SIDE pixels.
  std::vector<float> output(const cv::Mat& window, const std::string& layer) {
    const auto outputs =
        factory.getNeuralNet("detail", true)->forward(nni::InputData(window), {layer}, boost::none);
    return outputs.at(layer)->flatten().front();
  }

  static cv::Mat window() {
    const cv::Mat photograph =
        cv::imread(vyr::test::samplePhotograph("fruits.jpg").string(), cv::IMREAD_COLOR);
    // The region spans pixels 100 to 323 on both axes, so the photograph needs at least 324 each
    // way. The clone matters for the blur: on a mere view, OpenCV would also read the photograph's
    // pixels around the window.
    return photograph(cv::Rect(100, 100, SIDE, SIDE)).clone();
  }

  NeuralNetFactory factory;
};

TEST_F(DefaultDetailNetworkTest, ScoresASharpWindowAboveItsDegradedVersions) {
  VYR_SKIP_WITHOUT_SAMPLE_PHOTOGRAPHS();
  const auto& net = factory.getNeuralNet("detail", true);
  ASSERT_EQ(net->getInputShape().getWidth(), static_cast<unsigned int>(SIDE));
  ASSERT_EQ(net->getInputShape().getHeight(), static_cast<unsigned int>(SIDE));
  expectAboveItsDegradedCopies(
      [this](const cv::Mat& image) { return output(image, OUTPUT_LAYER).front(); }, window());
}

TEST_F(DefaultDetailNetworkTest, JudgesTheDefectsOfTheWindowAndNotThoseOfTheFrame) {
  VYR_SKIP_WITHOUT_SAMPLE_PHOTOGRAPHS();
  const cv::Mat sharp = window();
  const std::vector<float> pristine = output(sharp, CAUSES_LAYER);
  ASSERT_EQ(pristine.size(), static_cast<std::size_t>(CAUSE_COUNT));
  struct Case {
    const char* name;
    cv::Mat image;
    std::optional<Cause> cause;  // none: no defect the window shows
  };
  for (const Case& copy :
       {Case{"pristine", sharp, std::nullopt}, Case{"blurred", blurred(sharp), BLUR},
        Case{"noisy", gaussianNoise(sharp, 25.0), NOISE},
        Case{"under-exposed", underExposed(sharp), std::nullopt}}) {
    const std::vector<float> causes = output(copy.image, CAUSES_LAYER);
    ASSERT_EQ(causes.size(), static_cast<std::size_t>(CAUSE_COUNT));
    // The comparison with 0 is exact on purpose. The under-exposed copy is the telling case: its
    // darkness must not appear in any of these three values.
    for (const Cause frame : {UNDER_EXPOSURE, OVER_EXPOSURE, LOW_CONTRAST}) {
      EXPECT_EQ(causes[frame], 0.0F) << copy.name << ", cause " << frame;
    }
    // Copies without a cause of their own are held only to the range of frame causes checked
    // above.
    if (copy.cause) {
      EXPECT_GT(causes[*copy.cause], pristine[*copy.cause] + 0.1F) << copy.name;
      EXPECT_EQ(std::max_element(causes.begin(), causes.end()) - causes.begin(), *copy.cause)
          << copy.name;
    }
  }
}

}  // namespace
