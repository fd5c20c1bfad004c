/*
 * Builds small OpenVINO graphs with fixed weights, so that a test can work out by hand what a
 * network must answer, and writes each one as a description and a weights file. Each function
 * follows the same path: a 1 x 3 x height x width input called "input", a few operations, named
 * output nodes, then serialisation under the folder and the returned pair of paths. The friendly
 * names are stored in the written files, and tests find the outputs by them. The functions share
 * no state and can be called in any order, but two calls with the same folder and name write to
 * the same files.
 */
#include "support/QualityNetworks.hpp"

#include <filesystem>
#include <vector>

#include <openvino/openvino.hpp>
#include <openvino/opsets/opset13.hpp>

namespace vyr::test {

// The output is `scale` times the mean of one input channel, with shape (1, 1). With channel 1
// filled with 50 and a scale of 0.01 it is 0.5, whatever the other two channels hold.
IrFiles writeChannelMeanNetwork(const std::string& folder, const std::string& name,
                                std::size_t width, std::size_t height, std::size_t channel,
                                float scale, const std::string& output) {
  using namespace ov::opset13;
  auto input = std::make_shared<Parameter>(ov::element::f32, ov::Shape{1, 3, height, width});
  input->set_friendly_name("input");
  std::vector<float> weights(3, 0.0F);
  // The checked access throws std::out_of_range for a channel above 2, before anything is written.
  weights.at(channel) = scale;
  // A 1 x 1 kernel with one output and three input channels: each pixel becomes the weighted sum
  // of its channels, and two of the weights are 0.
  auto kernel = Constant::create(ov::element::f32, ov::Shape{1, 3, 1, 1}, weights);
  auto convolution =
      std::make_shared<Convolution>(input, kernel, ov::Strides{1, 1}, ov::CoordinateDiff{0, 0},
                                    ov::CoordinateDiff{0, 0}, ov::Strides{1, 1});
  // Axes 2 and 3 are height and width. Since the reduced axes are not kept, the result has two
  // dimensions, batch and channel.
  auto axes = Constant::create(ov::element::i64, ov::Shape{2}, {2, 3});
  auto mean = std::make_shared<ReduceMean>(convolution, axes, false);
  mean->set_friendly_name(output);
  auto result = std::make_shared<Result>(mean);
  auto model =
      std::make_shared<ov::Model>(ov::ResultVector{result}, ov::ParameterVector{input}, name);
  const std::filesystem::path base = std::filesystem::path(folder) / name;
  // The extensions are appended and not substituted, so a name that contains a dot stays whole:
  // "a.b" gives "a.b.xml".
  IrFiles files{base.string() + ".xml", base.string() + ".bin"};
  // Plain serialisation keeps the weights in 32 bits, so expected scores stay exact.
  ov::serialize(model, files.description, files.weights);
  return files;
}

// Two outputs from one input, both proportional to the mean of channel 0. With that channel filled
// with 100, scales of 0.005 and 0.002 give a score of 0.5 and a cause of 0.2.
IrFiles writeScoreAndCauseNetwork(const std::string& folder, const std::string& name,
                                  std::size_t width, std::size_t height, float scoreScale,
                                  float causeScale) {
  using namespace ov::opset13;
  auto input = std::make_shared<Parameter>(ov::element::f32, ov::Shape{1, 3, height, width});
  input->set_friendly_name("input");
  // Each call adds a separate branch to the same input node, which is why the input is captured
  // and not created here.
  const auto scaledMean = [&](float scale, const std::string& output) {
    auto kernel =
        Constant::create(ov::element::f32, ov::Shape{1, 3, 1, 1}, std::vector<float>{scale, 0, 0});
    auto convolution =
        std::make_shared<Convolution>(input, kernel, ov::Strides{1, 1}, ov::CoordinateDiff{0, 0},
                                      ov::CoordinateDiff{0, 0}, ov::Strides{1, 1});
    auto mean = std::make_shared<ReduceMean>(
        convolution, Constant::create(ov::element::i64, ov::Shape{2}, {2, 3}), false);
    mean->set_friendly_name(output);
    return std::make_shared<Result>(mean);
  };
  // The order of this list is the order of the model's outputs: the score first, the causes
  // second.
  auto model = std::make_shared<ov::Model>(
      ov::ResultVector{scaledMean(scoreScale, "score"), scaledMean(causeScale, "causes")},
      ov::ParameterVector{input}, name);
  const std::filesystem::path base = std::filesystem::path(folder) / name;
  IrFiles files{base.string() + ".xml", base.string() + ".bin"};
  ov::serialize(model, files.description, files.weights);
  return files;
}

// Quality is the mean absolute step between horizontal neighbours in green, times scale / 255 and
// limited to 1; the one cause is 1 minus quality. Columns alternating between 100 and 151 with a
// scale of 2 give 51 x 2 / 255 = 0.4 and a cause of 0.6. A flat image gives 0 and 1. The kernel is
// two pixels wide and unpadded, so the width must be at least 2.
IrFiles writeSharpnessNetwork(const std::string& folder, const std::string& name, std::size_t width,
                              std::size_t height, float scale) {
  using namespace ov::opset13;
  auto input = std::make_shared<Parameter>(ov::element::f32, ov::Shape{1, 3, height, width});
  input->set_friendly_name("input");
  // Weights in the order output channel, input channel, row, column: green's right neighbour
  // minus green.
  const float weight = scale / 255.0F;
  auto kernel = Constant::create(ov::element::f32, ov::Shape{1, 3, 1, 2},
                                 std::vector<float>{0, 0, -weight, weight, 0, 0});
  auto difference =
      std::make_shared<Convolution>(input, kernel, ov::Strides{1, 1}, ov::CoordinateDiff{0, 0},
                                    ov::CoordinateDiff{0, 0}, ov::Strides{1, 1});
  // The absolute value is taken before the mean; otherwise rising and falling edges would cancel,
  // and a striped image could look flat.
  auto mean =
      std::make_shared<ReduceMean>(std::make_shared<Abs>(difference),
                                   Constant::create(ov::element::i64, ov::Shape{2}, {2, 3}), false);
  auto quality = std::make_shared<Clamp>(mean, 0.0, 1.0);
  quality->set_friendly_name("quality");
  // Subtracting from the limited value keeps the cause between 0 and 1 as well.
  auto blur = std::make_shared<Subtract>(
      Constant::create(ov::element::f32, ov::Shape{1, 1}, std::vector<float>{1.0F}), quality);
  blur->set_friendly_name("causes");
  auto model = std::make_shared<ov::Model>(
      ov::ResultVector{std::make_shared<Result>(quality), std::make_shared<Result>(blur)},
      ov::ParameterVector{input}, name);
  const std::filesystem::path base = std::filesystem::path(folder) / name;
  IrFiles files{base.string() + ".xml", base.string() + ".bin"};
  ov::serialize(model, files.description, files.weights);
  return files;
}

IrFiles writeEmptyOutputNetwork(const std::string& folder, const std::string& name,
                                std::size_t width, std::size_t height) {
  using namespace ov::opset13;
  auto input = std::make_shared<Parameter>(ov::element::f32, ov::Shape{1, 3, height, width});
  input->set_friendly_name("input");
  auto axes = Constant::create(ov::element::i64, ov::Shape{2}, {2, 3});
  auto mean = std::make_shared<ReduceMean>(input, axes, false);
  // The arguments are start 0, stop 0, step 1 and axis 1. The range is empty, so the (1, 3) means
  // become an output of shape (1, 0): the layer exists and has its name, but holds no value.
  auto nothing = std::make_shared<Slice>(mean, Constant::create(ov::element::i64, {1}, {0}),
                                         Constant::create(ov::element::i64, {1}, {0}),
                                         Constant::create(ov::element::i64, {1}, {1}),
                                         Constant::create(ov::element::i64, {1}, {1}));
  nothing->set_friendly_name("score");
  auto result = std::make_shared<Result>(nothing);
  auto model =
      std::make_shared<ov::Model>(ov::ResultVector{result}, ov::ParameterVector{input}, name);
  const std::filesystem::path base = std::filesystem::path(folder) / name;
  IrFiles files{base.string() + ".xml", base.string() + ".bin"};
  ov::serialize(model, files.description, files.weights);
  return files;
}

// The score is the mean of the whole input divided by 255: an input filled with 51 gives 0.2.
IrFiles writeFixedInputNetwork(const std::string& folder, const std::string& name,
                               std::size_t width, std::size_t height) {
  using namespace ov::opset13;
  const ov::Shape shape{1, 3, height, width};
  auto input = std::make_shared<Parameter>(ov::element::f32, shape);
  input->set_friendly_name("input");
  // Adding zeros leaves the values alone; the constant is there for its shape. As the addition
  // does not broadcast, its two sides must match exactly, so the network cannot be reshaped to
  // another input size.
  auto offset =
      Constant::create(ov::element::f32, shape, std::vector<float>(ov::shape_size(shape), 0.0F));
  auto sum = std::make_shared<Add>(input, offset, ov::op::AutoBroadcastType::NONE);
  auto mean = std::make_shared<ReduceMean>(
      sum, Constant::create(ov::element::i64, ov::Shape{3}, {1, 2, 3}), false);
  auto scaled = std::make_shared<Multiply>(
      mean, Constant::create(ov::element::f32, ov::Shape{}, {1.0F / 255.0F}));
  // Averaging over axes 1, 2 and 3 leaves only the batch, so the second dimension is put back to
  // give (1, 1).
  auto score = std::make_shared<Reshape>(
      scaled, Constant::create(ov::element::i64, ov::Shape{2}, {1, 1}), false);
  score->set_friendly_name("score");
  auto result = std::make_shared<Result>(score);
  auto model =
      std::make_shared<ov::Model>(ov::ResultVector{result}, ov::ParameterVector{input}, name);
  const std::filesystem::path base = std::filesystem::path(folder) / name;
  IrFiles files{base.string() + ".xml", base.string() + ".bin"};
  ov::serialize(model, files.description, files.weights);
  return files;
}

}  // namespace vyr::test
