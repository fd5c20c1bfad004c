#pragma once

// The builder's graph units only: nodes of the engine's graph API, each named.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <openvino/openvino.hpp>
#include <openvino/opsets/opset13.hpp>

namespace vyr::tools::quality_model {

using Node = ov::Output<ov::Node>;

// Added before every logarithm and power, so that a flat or black image stays finite.
constexpr float LOG_FLOOR = 1e-4F;

// Every node gets an explicit name: the serialised file then does not depend on how many
// nodes the process created before, which keeps the written files reproducible.
class GraphBuilder {
 public:
  template <typename Operation>
  Node named(const std::string& name, std::shared_ptr<Operation> node) {
    node->set_friendly_name(name);
    return node->output(0);
  }

  Node constant(const std::string& name, const ov::Shape& shape, const std::vector<float>& values) {
    return named(name, ov::opset13::Constant::create(ov::element::f32, shape, values));
  }

  Node axes(const std::string& name, const std::vector<std::int64_t>& values) {
    return named(name,
                 ov::opset13::Constant::create(ov::element::i64, ov::Shape{values.size()}, values));
  }

  Node convolution(const std::string& name, const Node& input, const ov::Shape& kernelShape,
                   const std::vector<float>& kernel) {
    auto weights = constant(name + "/kernel", kernelShape, kernel);
    return named(name, std::make_shared<ov::opset13::Convolution>(
                           input, weights, ov::Strides{1, 1}, ov::CoordinateDiff{0, 0},
                           ov::CoordinateDiff{0, 0}, ov::Strides{1, 1}));
  }

  Node averagePool(const std::string& name, const Node& input, std::size_t side) {
    return named(name, std::make_shared<ov::opset13::AvgPool>(
                           input, ov::Strides{side, side}, ov::Shape{0, 0}, ov::Shape{0, 0},
                           ov::Shape{side, side}, true, ov::op::RoundingType::FLOOR));
  }

  // Mean of the `rows` x `columns` neighbourhood of every pixel, the image size kept; at the
  // border only the pixels inside the image are averaged.
  Node boxMean(const std::string& name, const Node& input, std::size_t rows, std::size_t columns) {
    return named(name, std::make_shared<ov::opset13::AvgPool>(
                           input, ov::Strides{1, 1}, ov::Shape{rows / 2, columns / 2},
                           ov::Shape{rows / 2, columns / 2}, ov::Shape{rows, columns}, true,
                           ov::op::RoundingType::FLOOR));
  }

  // Mean over all pixels: (1, C, H, W) -> (1, C), whatever H and W the network is reshaped to.
  Node spatialMean(const std::string& name, const Node& input) {
    return named(name, std::make_shared<ov::opset13::ReduceMean>(
                           input, axes(name + "/axes", {2, 3}), false));
  }

  Node logarithm(const std::string& name, const Node& input, float lowest = LOG_FLOOR) {
    auto floor = constant(name + "/floor", ov::Shape{}, {lowest});
    auto lifted = named(name + "/lifted", std::make_shared<ov::opset13::Add>(input, floor));
    return named(name, std::make_shared<ov::opset13::Log>(lifted));
  }

  // log((mean((x + floor)^p))^(1/p)) over all pixels.
  Node logPowerMean(const std::string& name, const Node& input, float exponent) {
    auto floor = constant(name + "/floor", ov::Shape{}, {LOG_FLOOR});
    auto lifted = named(name + "/lifted", std::make_shared<ov::opset13::Add>(input, floor));
    auto power = constant(name + "/exponent", ov::Shape{}, {exponent});
    auto raised = named(name + "/raised", std::make_shared<ov::opset13::Power>(lifted, power));
    auto mean = spatialMean(name + "/mean", raised);
    auto inverse = constant(name + "/inverse", ov::Shape{}, {1.0F / exponent});
    return multiply(name, named(name + "/log", std::make_shared<ov::opset13::Log>(mean)), inverse);
  }

  Node subtract(const std::string& name, const Node& a, const Node& b) {
    return named(name, std::make_shared<ov::opset13::Subtract>(a, b));
  }

  Node absolute(const std::string& name, const Node& input) {
    return named(name, std::make_shared<ov::opset13::Abs>(input));
  }

  // Share of pixels on the given side of `limit`.
  Node share(const std::string& name, const Node& input, float limit, bool below) {
    auto threshold = constant(name + "/limit", ov::Shape{}, {limit});
    Node mask =
        below ? named(name + "/mask", std::make_shared<ov::opset13::Less>(input, threshold))
              : named(name + "/mask", std::make_shared<ov::opset13::Greater>(input, threshold));
    auto asFloat =
        named(name + "/float", std::make_shared<ov::opset13::Convert>(mask, ov::element::f32));
    return spatialMean(name, asFloat);
  }

  // Standard deviation per channel over all pixels, as (1, C).
  Node spatialDeviation(const std::string& name, const Node& input, const Node& mean) {
    auto square = named(name + "/square", std::make_shared<ov::opset13::Multiply>(input, input));
    auto meanSquare = spatialMean(name + "/mean_square", square);
    auto squaredMean =
        named(name + "/squared_mean", std::make_shared<ov::opset13::Multiply>(mean, mean));
    auto variance =
        named(name + "/variance", std::make_shared<ov::opset13::Subtract>(meanSquare, squaredMean));
    auto zero = constant(name + "/zero", ov::Shape{}, {0.0F});
    auto clamped = named(name + "/clamped", std::make_shared<ov::opset13::Maximum>(variance, zero));
    return named(name, std::make_shared<ov::opset13::Sqrt>(clamped));
  }

  Node add(const std::string& name, const Node& a, const Node& b) {
    return named(name, std::make_shared<ov::opset13::Add>(a, b));
  }

  Node multiply(const std::string& name, const Node& a, const Node& b) {
    return named(name, std::make_shared<ov::opset13::Multiply>(a, b));
  }
};

}  // namespace vyr::tools::quality_model
