#pragma once

// Networks for tests, built with the engine's graph API and written as IR. The builders live
// in their own unit, compiled against the engine, behind this plain interface.

#include <string>
#include <vector>

namespace vyr::test {

/// The two files of a network written as IR.
struct IrFiles {
  std::string description;  // .xml
  std::string weights;      // .bin
};

/// Input "input" of 1 x 3 x size x size; a 1 x 1 convolution with one output channel and the
/// three given weights, then the mean over all pixels: output "score" of shape (1, 1) equal to
/// the mean of w0 * c0 + w1 * c1 + w2 * c2.
IrFiles writeWeightedChannelMeanNetwork(const std::string& folder, const std::string& name,
                                        std::size_t size, const std::vector<float>& weights);

}  // namespace vyr::test
