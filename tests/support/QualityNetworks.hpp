#pragma once

// Regression networks that stand in for the image-quality networks, built with the engine's
// graph API behind this plain interface.

#include <cstddef>
#include <string>

#include "support/TestNetworks.hpp"

namespace vyr::test {

/// Input "input" of 1 x 3 x height x width; output `output` of shape (1, 1) equal to `scale`
/// times the mean of input channel `channel` over all pixels. The score thus tells which part
/// of an image with a gradient was fed in, and a different scale tells the networks apart.
IrFiles writeChannelMeanNetwork(const std::string& folder, const std::string& name,
                                std::size_t width, std::size_t height, std::size_t channel,
                                float scale, const std::string& output = "score");

/// Input "input" of 1 x 3 x height x width; output "score" of shape (1, 1), `scoreScale` times the
/// mean blue value (channel 0), and output "causes" of shape (1, 1), `causeScale` times it: a
/// network whose cause layer can answer what its score does not.
IrFiles writeScoreAndCauseNetwork(const std::string& folder, const std::string& name,
                                  std::size_t width, std::size_t height, float scoreScale,
                                  float causeScale);

/// Input "input" of 1 x 3 x height x width; output "quality" of shape (1, 1), the window's
/// sharpness at its own pixels: `scale` times the mean absolute difference of horizontally
/// neighbouring green values over 255, clamped to [0, 1]; output "causes" of shape (1, 1), one
/// minus it: its blur. A detail network that sees whether fine detail reached it.
IrFiles writeSharpnessNetwork(const std::string& folder, const std::string& name, std::size_t width,
                              std::size_t height, float scale);

/// Input "input" of 1 x 3 x height x width; output "score" of shape (1, 0): no value at all.
IrFiles writeEmptyOutputNetwork(const std::string& folder, const std::string& name,
                                std::size_t width, std::size_t height);

/// Input "input" of 1 x 3 x height x width; output "score" of shape (1, 1), the mean of the input
/// plus a constant of the input's own shape, over 255: a network that takes no input of any other
/// size, the same input turned included.
IrFiles writeFixedInputNetwork(const std::string& folder, const std::string& name,
                               std::size_t width, std::size_t height);

}  // namespace vyr::test
