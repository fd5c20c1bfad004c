/*
 * Pins down the value types around network inference: the four-number shape, the image batch, the
 * tensor of planes, the engine names and the thread settings. Shapes are derived from images,
 * batches and tensors and compared as a whole, so a swapped width and height shows at once.
 * Wrapped images share their pixels, which the tests check through data pointers and a later
 * write. Error tests compare the full message, so rewording an exception breaks them.
 */
#include <vyr/algorithms/neural_net_interface/Types.hpp>

#include <sstream>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include "support/ThrownMessage.hpp"

namespace nni = vyr::algorithms::neural_net_interface;
using nni::InferenceEngine;
using nni::InputData;
using nni::Shape;
using nni::Tensor;

namespace {

using vyr::test::messageOf;

std::string text(const Shape& shape) {
  std::ostringstream stream;
  stream << shape;
  return stream.str();
}

// A zero-filled image with one float channel. A tensor item is a list of such planes, one for each
// channel.
cv::Mat plane(int rows, int cols) { return cv::Mat(rows, cols, CV_32F, cv::Scalar(0)); }

// ---- Shape

TEST(Shape, KeepsBatchWidthHeightChannelsApart) {
  // The order is batch, width, height, channels. The three-argument form leaves out the batch and
  // takes it as 1.
  const Shape shape(2, 640, 480, 3);
  EXPECT_EQ(shape.getBatchSize(), 2u);
  EXPECT_EQ(shape.getWidth(), 640u);
  EXPECT_EQ(shape.getHeight(), 480u);
  EXPECT_EQ(shape.getChannels(), 3u);
  EXPECT_EQ(Shape(640, 480, 3), Shape(1, 640, 480, 3));
}

TEST(Shape, OfAnImageHasColumnsAsWidthAndRowsAsHeight) {
  // OpenCV takes rows first, so 480 rows by 640 columns become width 640 and height 480. A square
  // image would hide a swap of the two.
  EXPECT_EQ(Shape(cv::Mat(480, 640, CV_8UC3)), Shape(1, 640, 480, 3));
}

TEST(Shape, ConvertsTheOwnEngineShapeDimensionByDimension) {
  const vyr::algorithms::neural_net::layers::Shape engineShape{2, 7, 5, 3};
  EXPECT_EQ(Shape(engineShape), Shape(2, 7, 5, 3));
}

TEST(Shape, IsEmptyOnlyWithAllFourDimensionsZero) {
  EXPECT_TRUE(Shape().empty());
  // The three-argument form sets the batch to 1, so this is 1x0x0x0 and not the empty shape.
  EXPECT_FALSE(Shape(0, 0, 0).empty());
  EXPECT_NE(Shape(0, 0, 0), Shape());
  EXPECT_FALSE(Shape(0, 0, 0, 1).empty());
}

TEST(Shape, ComparesEveryDimension) {
  const Shape reference(1, 2, 3, 4);
  EXPECT_EQ(reference, Shape(1, 2, 3, 4));
  // Each of these differs from the reference in a single position, so a comparison that skipped a
  // dimension would fail for one of them.
  for (const Shape& other :
       {Shape(9, 2, 3, 4), Shape(1, 9, 3, 4), Shape(1, 2, 9, 4), Shape(1, 2, 3, 9)}) {
    EXPECT_NE(reference, other) << other;
    EXPECT_FALSE(reference == other) << other;
  }
}

TEST(Shape, PrintsDimensionsAndSize) {
  const struct {
    Shape shape;
    const char* expected;
  } cases[] = {
      {Shape(1, 224, 224, 3), "1x224x224x3 = 150528"},
      {Shape(), "0x0x0x0 = 0"},
      {Shape(2, 3, 5, 7), "2x3x5x7 = 210"},
      // 65536 * 65536 * 2 * 1 = 2^33 wraps to 0; 65537 * 65537 = 2^32 + 2^17 + 1 wraps.
      {Shape(2, 65536, 65536, 1), "2x65536x65536x1 = 0"},
      {Shape(1, 65537, 65537, 1), "1x65537x65537x1 = 131073"},
  };
  for (const auto& testCase : cases) {
    EXPECT_EQ(text(testCase.shape), testCase.expected);
  }
  // The product is kept in 32 bits: 2^32 drops out and 2^17 + 1 = 131073 is left.
  EXPECT_EQ(Shape(1, 65537, 65537, 1).getSize(), 131073u);
}

// ---- InputData

TEST(InputData, OfOneImageSharesItsPixels) {
  cv::Mat image(480, 640, CV_8UC3, cv::Scalar(1, 2, 3));
  const InputData data(image);
  EXPECT_EQ(data.getBatchSize(), 1u);
  EXPECT_EQ(data.getShape(), Shape(1, 640, 480, 3));
  // Equal data pointers show that wrapping the image copied its header and not its pixels.
  EXPECT_EQ(data.getElements().front().data, image.data);
}

TEST(InputData, AcceptsImagesOfOneSizeWhateverTheirDepth) {
  // Size and channel count must agree within a batch, but 8-bit and float images may be mixed.
  const InputData data(
      std::vector<cv::Mat>{cv::Mat(224, 224, CV_8UC3), cv::Mat(224, 224, CV_32FC3)});
  EXPECT_EQ(data.getBatchSize(), 2u);
  EXPECT_EQ(data.getShape(), Shape(2, 224, 224, 3));
}

TEST(InputData, RejectsImagesOfDifferentShapes) {
  const cv::Mat first(224, 224, CV_8UC3);
  // Each second image differs in one respect only: channels, rows or columns. It stands last in
  // the batch, so the check has to go past the first pair.
  for (const cv::Mat& second :
       {cv::Mat(224, 224, CV_8UC1), cv::Mat(223, 224, CV_8UC3), cv::Mat(224, 225, CV_8UC3)}) {
    EXPECT_EQ(
        messageOf<std::runtime_error>([&] {
          InputData(std::vector<cv::Mat>{first, first, second});
        }),
        "neural_net_interface::SingleImageTensor: all images in a batch must have the same shape");
  }
}

TEST(InputData, OfNoImagesHasTheEmptyShape) {
  // No images means batch 0 and the empty shape, unlike a tensor made from no planes, which counts
  // as one item.
  const InputData data(std::vector<cv::Mat>{});
  EXPECT_EQ(data.getBatchSize(), 0u);
  EXPECT_EQ(data.getShape(), Shape());
}

// ---- Tensor

TEST(Tensor, OfPlanesIsOneItem) {
  // A flat list of planes is a single item: the number of planes becomes the channels, and 2 rows
  // by 3 columns give width 3 and height 2.
  const Tensor tensor(std::vector<cv::Mat>{plane(2, 3), plane(2, 3)});
  EXPECT_EQ(tensor.getBatchSize(), 1u);
  EXPECT_EQ(tensor.getShape(), Shape(1, 3, 2, 2));
}

TEST(Tensor, OfNoPlanesIsOneEmptyItem) {
  const Tensor tensor(std::vector<cv::Mat>{});
  EXPECT_EQ(tensor.getBatchSize(), 1u);
  EXPECT_EQ(tensor.getShape(), Shape(1, 0, 0, 0));
  // The result is one empty inner list and not an empty outer one, since the item itself exists.
  EXPECT_EQ(tensor.flatten(), std::vector<std::vector<float>>{{}});
}

TEST(Tensor, OfPlanesRejectsBadPlanes) {
  const struct {
    std::vector<cv::Mat> planes;
    const char* message;
  } cases[] = {
      {{cv::Mat(2, 2, CV_32FC3)}, "neural_net_interface::Tensor: each image must have one channel"},
      {{plane(2, 2), cv::Mat(2, 2, CV_32FC2)},
       "neural_net_interface::Tensor: each image must have one channel"},
      {{plane(2, 2), plane(2, 3)},
       "neural_net_interface::Tensor: all images in a batch must have the same shape"},
      {{plane(2, 2), plane(3, 2)},
       "neural_net_interface::Tensor: all images in a batch must have the same shape"},
  };
  for (const auto& testCase : cases) {
    EXPECT_EQ(messageOf<std::runtime_error>([&] { Tensor{testCase.planes}; }), testCase.message);
  }
}

TEST(Tensor, OfItemsTakesTheFirstSizedPlaneAsReference) {
  using Items = std::vector<std::vector<cv::Mat>>;
  // The 0 x 0 plane comes before any sized one, so it sets no reference and is passed over; 7 x 7
  // then becomes the reference.
  EXPECT_NO_THROW(Tensor(Items{{plane(0, 0)}, {plane(7, 7), plane(7, 7)}}));
  // Items may differ in their plane count.
  EXPECT_NO_THROW(Tensor(Items{{plane(7, 7)}, {plane(7, 7), plane(7, 7)}, {}}));
  // The same sizes in the other order fail: once 7 x 7 is the reference, a 0 x 0 plane no longer
  // matches.
  EXPECT_EQ(messageOf<std::runtime_error>([] {
              Tensor(Items{{plane(7, 7)}, {plane(0, 0)}});
            }),
            "neural_net_interface::Tensor: all images must have the same shape");
  EXPECT_EQ(messageOf<std::runtime_error>([] {
              Tensor(Items{{plane(7, 7)}, {plane(7, 6)}});
            }),
            "neural_net_interface::Tensor: all images must have the same shape");
  EXPECT_EQ(messageOf<std::runtime_error>([] {
              Tensor(Items{{plane(7, 7)}, {cv::Mat(7, 7, CV_32FC3)}});
            }),
            "neural_net_interface::Tensor: all images must have one channel");
}

TEST(Tensor, ShapeIsReadFromTheFirstItem) {
  using Items = std::vector<std::vector<cv::Mat>>;
  EXPECT_EQ(Tensor(Items{}).getShape(), Shape());
  // An empty first item gives 1x0x0x0, even though a second item follows.
  EXPECT_EQ(Tensor(Items{{}, {plane(2, 2)}}).getShape(), Shape(1, 0, 0, 0));
  // The batch of 2 counts the items, but the channels come from the single plane of the first
  // item, although the second has two.
  EXPECT_EQ(Tensor(Items{{plane(2, 3)}, {plane(2, 3), plane(2, 3)}}).getShape(), Shape(2, 3, 2, 1));
}

TEST(Tensor, ConvertsTheOwnEngineTensorSharingPixels) {
  const cv::Mat first = plane(2, 2);
  const vyr::algorithms::neural_net::layers::Tensor engineTensor{
      {{first}, {plane(2, 2), plane(2, 2)}}};
  const Tensor tensor(engineTensor);
  ASSERT_EQ(tensor.getBatchSize(), 2u);
  EXPECT_EQ(tensor.getElement(0).front().data, first.data);
  EXPECT_EQ(tensor.getElement(1).size(), 2u);
}

TEST(Tensor, GetElementRejectsAnIndexPastTheItems) {
  const Tensor tensor(std::vector<std::vector<cv::Mat>>{{plane(1, 1)}, {plane(1, 1)}});
  EXPECT_NO_THROW(tensor.getElement(1));
  // Index 2 equals the item count and is the smallest index that must fail.
  EXPECT_EQ(messageOf<std::runtime_error>([&] { tensor.getElement(2); }),
            "neural_net_interface::Tensor::getElement(): Index exceeds the number of elements!");
}

TEST(Tensor, FlattensEachItemChannelMajor) {
  // Item b, plane c, row y, column x holds 100 b + 10 c + 2 y + x.
  std::vector<std::vector<cv::Mat>> items(2);
  // The digits tell where a value came from: item 1, plane 2, row 1, column 0 holds 100 + 20 + 2 =
  // 122.
  for (int item = 0; item < 2; ++item) {
    for (int channel = 0; channel < 3; ++channel) {
      cv::Mat values(2, 2, CV_32F);
      for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 2; ++x) {
          values.at<float>(y, x) = static_cast<float>(100 * item + 10 * channel + 2 * y + x);
        }
      }
      items[static_cast<std::size_t>(item)].push_back(values);
    }
  }
  const auto flat = Tensor(items).flatten();
  ASSERT_EQ(flat.size(), 2u);
  for (std::size_t item = 0; item < 2; ++item) {
    ASSERT_EQ(flat[item].size(), 12u);
    for (std::size_t position = 0; position < 12; ++position) {
      // Inverts the layout plane * 4 + row * 2 + column: position 7 is plane 1, row 1, column 1,
      // which holds 13 in item 0.
      const std::size_t channel = position / 4, y = position % 4 / 2, x = position % 2;
      EXPECT_EQ(flat[item][position], static_cast<float>(100 * item + 10 * channel + 2 * y + x));
    }
  }
}

TEST(Tensor, FlattenRefusesAPlaneNotStoredInOneBlock) {
  const cv::Mat wide = plane(4, 4);
  // A 2 x 2 cut from a 4 x 4 image keeps the wide image's row step of 16 bytes, so its rows of 8
  // bytes do not lie next to each other in memory.
  const Tensor tensor(std::vector<cv::Mat>{wide(cv::Rect(0, 0, 2, 2))});
  EXPECT_THROW(tensor.flatten(), cv::Exception);
}

TEST(Tensor, WritingIntoAPlaneChangesEveryCopy) {
  cv::Mat values = plane(1, 1);
  const Tensor tensor(std::vector<cv::Mat>{values});
  const Tensor copy = tensor;
  // The write goes through the original header, yet the copied tensor sees it, since both point at
  // one pixel buffer. Clone the planes first where independent data is needed.
  values.at<float>(0, 0) = 5.0f;
  EXPECT_EQ(copy.flatten().front().front(), 5.0f);
}

// ---- Engine names and thread configuration

TEST(InferenceEngineNames, MapEachEngineToItsKeyAndBack) {
  const struct {
    InferenceEngine engine;
    const char* key;
    bool available;
  } cases[] = {
      {InferenceEngine::VYR, "vyr", false},
      {InferenceEngine::INTEL, "intel", true},
      {InferenceEngine::CORE_ML, "core-ml", false},
  };
  // A new engine needs a row in the table above as well as a new count here.
  EXPECT_EQ(nni::inferenceEngineValues.size(), 3u);
  for (const auto& testCase : cases) {
    EXPECT_EQ(nni::inferenceEngineToString(testCase.engine), testCase.key);
    EXPECT_EQ(nni::inferenceEngineFromString(testCase.key), testCase.engine);
    EXPECT_EQ(nni::isAvailableInferenceEngine(testCase.engine), testCase.available);
  }
}

TEST(InferenceEngineNames, RejectUnknownKeysExactly) {
  // Case and blanks matter: nothing is trimmed or folded, and the message repeats the key exactly
  // as given.
  for (const std::string key : {"Intel", " intel", "intel ", "", "INTEL"}) {
    EXPECT_EQ(
        vyr::test::messageOf<std::invalid_argument>([&] { nni::inferenceEngineFromString(key); }),
        "neural net interface: unknown inference engine: " + key)
        << key;
  }
}

TEST(InferenceEngineNames, RejectValuesOutsideTheEnumeration) {
  for (const std::uint32_t value : {3u, 7u, 0xFFFFFFFFu}) {
    const auto engine = static_cast<InferenceEngine>(value);
    EXPECT_EQ(
        vyr::test::messageOf<std::invalid_argument>([&] { nni::inferenceEngineToString(engine); }),
        "neural net interface: unknown inference engine")
        << value;
    // The availability query reports the same bad value as a runtime_error and not as the
    // invalid_argument of the name lookup, so a handler for one type misses the other.
    EXPECT_EQ(
        messageOf<std::runtime_error>([&] { nni::isAvailableInferenceEngine(engine); }),
        "neural_net_interface: isAvailableInferenceEngine: given inference engine not implemented");
  }
}

TEST(ThreadConfiguration, DefaultsToStreamsPerHardwareThreadUpToEight) {
  const nni::ThreadConfiguration configuration;
  EXPECT_EQ(configuration.type, nni::IntelThreadConfigurationType::STREAMS);
  const unsigned reported = std::thread::hardware_concurrency();
  // hardware_concurrency may give 0 when the count is unknown, and then one thread is used. A
  // machine reporting 16 gets 8, one reporting 4 gets 4.
  EXPECT_EQ(configuration.numThreads, reported == 0 ? 1u : std::min(reported, 8u));
  EXPECT_FALSE(configuration.bindThread);
  EXPECT_EQ(nni::ThreadConfiguration::MAX_THREADS, 8u);
}

TEST(ThreadConfiguration, KeepsAGivenCountUnclamped) {
  // The limit of 8 applies to the default only: an explicit 32 stays 32, and an explicit 0 is kept
  // as well.
  const nni::ThreadConfiguration configuration(32u);
  EXPECT_EQ(configuration.type, nni::IntelThreadConfigurationType::STREAMS);
  EXPECT_EQ(configuration.numThreads, 32u);
  EXPECT_FALSE(configuration.bindThread);
  const nni::ThreadConfiguration given(nni::IntelThreadConfigurationType::THREADS, 0u, true);
  EXPECT_EQ(given.type, nni::IntelThreadConfigurationType::THREADS);
  EXPECT_EQ(given.numThreads, 0u);
  EXPECT_TRUE(given.bindThread);
}

}  // namespace
