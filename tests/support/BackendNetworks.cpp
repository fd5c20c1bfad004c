/*
 * Builds small OpenVINO models node by node and writes each one as a pair of IR files. A writer
 * creates its inputs, chains operations on them, names the output node, and hands the result to
 * modelOf() and then save(). Shapes are fixed when the model is built, so a test has to feed
 * exactly the sizes it asked for.
 */
#include "support/BackendNetworks.hpp"

#include <filesystem>
#include <random>

#include <openvino/openvino.hpp>
#include <openvino/opsets/opset13.hpp>

namespace vyr::test {

namespace {

using namespace ov::opset13;

IrFiles save(const std::shared_ptr<ov::Model>& model, const std::string& folder,
             const std::string& name) {
  const std::filesystem::path base = std::filesystem::path(folder) / name;
  // The extensions are appended as text, so a dot in the name survives: "net.v1" gives
  // "net.v1.xml", where replacing the extension would give "net.xml".
  IrFiles files{base.string() + ".xml", base.string() + ".bin"};
  // Plain serialisation keeps the weights in 32 bits, so expected values stay exact.
  ov::serialize(model, files.description, files.weights);
  return files;
}

std::shared_ptr<Parameter> input(const std::string& name, const ov::Shape& shape) {
  auto parameter = std::make_shared<Parameter>(ov::element::f32, shape);
  parameter->set_friendly_name(name);
  return parameter;
}

// The order of `inputs` is the order of the model's inputs, so in the two-input network "left" has
// index 0 and "right" index 1.
std::shared_ptr<ov::Model> modelOf(const ov::Output<ov::Node>& output,
                                   const ov::ParameterVector& inputs, const std::string& name) {
  return std::make_shared<ov::Model>(ov::ResultVector{std::make_shared<Result>(output)}, inputs,
                                     name);
}

// Axes 2 and 3 are height and width. They are dropped rather than kept as 1, so (2, 3, 4, 4)
// becomes (2, 3). The name goes on the mean itself, not on the Result node that modelOf() adds.
ov::Output<ov::Node> planeMeans(const ov::Output<ov::Node>& value, const std::string& name) {
  auto axes = Constant::create(ov::element::i64, ov::Shape{2}, {2, 3});
  auto mean = std::make_shared<ReduceMean>(value, axes, false);
  mean->set_friendly_name(name);
  return mean;
}

}  // namespace

IrFiles writeScaledMeanNetwork(const std::string& folder, const std::string& name,
                               const Dimensions& dimensions, const std::vector<float>& factors) {
  auto image = input("input", ov::Shape{dimensions.batch, dimensions.channels, dimensions.height,
                                        dimensions.width});
  // The dimensions of 1 broadcast over batch, height and width, so `factors` needs one entry per
  // channel. With factors {1, 2, 3}, a plane of fives in channel 1 yields a mean of 10.
  auto scale = Constant::create(ov::element::f32, ov::Shape{1, dimensions.channels, 1, 1}, factors);
  auto scaled = std::make_shared<Multiply>(image, scale);
  scaled->set_friendly_name("scaled");
  return save(modelOf(planeMeans(scaled, "mean"), {image}, name), folder, name);
}

IrFiles writeTwoInputNetwork(const std::string& folder, const std::string& name) {
  auto left = input("left", ov::Shape{1, 3, 4, 4});
  auto right = input("right", ov::Shape{1, 3, 4, 4});
  auto sum = std::make_shared<Add>(left, right);
  sum->set_friendly_name("sum");
  return save(modelOf(sum, {left, right}, name), folder, name);
}

IrFiles writeVectorInputNetwork(const std::string& folder, const std::string& name,
                                std::size_t length) {
  auto vector = input("input", ov::Shape{1, length});
  // Broadcasts over the whole vector, so one constant serves every length.
  auto two = Constant::create(ov::element::f32, ov::Shape{1, 1}, {2.0f});
  auto doubled = std::make_shared<Multiply>(vector, two);
  doubled->set_friendly_name("doubled");
  return save(modelOf(doubled, {vector}, name), folder, name);
}

IrFiles writeThreeDimensionalOutputNetwork(const std::string& folder, const std::string& name) {
  auto image = input("input", ov::Shape{1, 3, 4, 4});
  // The element count must not change: 3 x 4 x 4 and 3 x 16 are both 48.
  auto target = Constant::create(ov::element::i64, ov::Shape{3}, {1, 3, 16});
  auto flat = std::make_shared<Reshape>(image, target, false);
  flat->set_friendly_name("flat");
  return save(modelOf(flat, {image}, name), folder, name);
}

IrFiles writeConvolutionStackNetwork(const std::string& folder, const std::string& name,
                                     std::size_t size, std::size_t layers, std::size_t channels) {
  auto image = input("input", ov::Shape{1, 3, size, size});
  // The constant seed repeats the same weights on every run. One generator serves all layers, so
  // each layer draws different values from the sequence.
  std::mt19937 random(7);
  std::uniform_real_distribution<float> weight(-0.1f, 0.1f);
  ov::Output<ov::Node> value = image;
  std::size_t inputChannels = 3;
  for (std::size_t layer = 0; layer < layers; ++layer) {
    // One 3 x 3 kernel per pair of output and input channel: with 8 channels, 8 x 3 x 9 = 216
    // weights in the first layer and 8 x 8 x 9 = 576 in each later one.
    std::vector<float> weights(channels * inputChannels * 9);
    for (float& w : weights) {
      w = weight(random);
    }
    auto kernel =
        Constant::create(ov::element::f32, ov::Shape{channels, inputChannels, 3, 3}, weights);
    // Stride 1 with a padding of 1 on every side keeps the plane size, as size + 2 - 3 + 1 = size,
    // so layers can be stacked to any depth.
    auto convolution =
        std::make_shared<Convolution>(value, kernel, ov::Strides{1, 1}, ov::CoordinateDiff{1, 1},
                                      ov::CoordinateDiff{1, 1}, ov::Strides{1, 1});
    value = std::make_shared<Relu>(convolution);
    // The next kernel must accept what this layer puts out; 3 input channels hold for the first
    // layer alone.
    inputChannels = channels;
  }
  return save(modelOf(planeMeans(value, "features"), {image}, name), folder, name);
}

}  // namespace vyr::test
