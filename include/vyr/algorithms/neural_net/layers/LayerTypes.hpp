#pragma once

// UNSUPPORTED: the layer types of the system's own inference engine, which is not part of this
// library.
// Only what the converting constructors of neural_net_interface::Shape and Tensor read is
// declared here.

#include <cstdint>
#include <vector>

#include <opencv2/core/mat.hpp>

// Failures: none.

namespace vyr::algorithms::neural_net::layers {

/// Dimensions in the order batch, width, height, channels.
struct Shape {
  std::uint32_t batchSize = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t channels = 0;
};

/// Batch elements in batch order, each the list of its single-channel planes.
struct Tensor {
  std::vector<std::vector<cv::Mat>> elements;
};

}  // namespace vyr::algorithms::neural_net::layers
