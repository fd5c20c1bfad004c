#pragma once

// Networks for the backend's tests and benchmarks, built with the engine's graph API and
// written as IR. The builders live in their own unit, compiled against the engine, behind this
// plain interface.

#include <cstddef>
#include <string>
#include <vector>

#include "support/TestNetworks.hpp"

namespace vyr::test {

/// Engine dimensions: batch, channels, height, width.
struct Dimensions {
  std::size_t batch;
  std::size_t channels;
  std::size_t height;
  std::size_t width;
};

/// Input "input" of `dimensions`; inner layer "scaled" multiplies channel c by factors[c]; the
/// network's one output "mean" of (batch, channels) is the mean of each plane of "scaled".
IrFiles writeScaledMeanNetwork(const std::string& folder, const std::string& name,
                               const Dimensions& dimensions, const std::vector<float>& factors);

/// Inputs "left" and "right" of 1 x 3 x 4 x 4 and their sum as output "sum".
IrFiles writeTwoInputNetwork(const std::string& folder, const std::string& name);

/// Input "input" of (1, length) doubled into the one output "doubled" of (1, length).
IrFiles writeVectorInputNetwork(const std::string& folder, const std::string& name,
                                std::size_t length);

/// Input "input" of 1 x 3 x 4 x 4 reshaped to the one output "flat" of 1 x 3 x 16.
IrFiles writeThreeDimensionalOutputNetwork(const std::string& folder, const std::string& name);

/// Input "input" of 1 x 3 x size x size; `layers` 3 x 3 convolutions of `channels` channels,
/// each followed by a ReLU, with fixed pseudo-random weights; output "features" is the mean of
/// each channel of the last one: (1, channels).
IrFiles writeConvolutionStackNetwork(const std::string& folder, const std::string& name,
                                     std::size_t size, std::size_t layers, std::size_t channels);

}  // namespace vyr::test
