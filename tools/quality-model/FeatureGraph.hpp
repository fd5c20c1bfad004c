#pragma once

#include <cstddef>
#include <memory>

#include "GraphBuilder.hpp"

namespace vyr::tools::quality_model {

/// The name of the network's input.
constexpr const char* INPUT_NAME = "image";

// detail, its ratios full/half and half/quarter, sharpest blocks, their ratio full/half, noise
// floor, residual/detail, mean luminance, clipped shadows, clipped highlights, bright
// highlights, brightest and darkest block of luminance and of any colour channel, contrast,
// colourfulness, direction of the detail, JPEG block grid, pixels with a clipped or bright
// colour channel, detail at an eighth and its ratios quarter/eighth and eighth/sixteenth, block
// sharpness full/half and half/quarter: the order of the parts in buildFeatures.
constexpr std::size_t FEATURE_COUNT = 26;

/// The network's input, 1 x 3 x height x width raw BGR values 0 to 255, and its own features.
struct FeatureGraph {
  std::shared_ptr<ov::opset13::Parameter> input;
  Node features;  // (1, featureCount())
};

/// The graph of the network's own measures of detail, noise, exposure and compression.
FeatureGraph buildFeatures(GraphBuilder& graph, std::size_t width, std::size_t height);

}  // namespace vyr::tools::quality_model
