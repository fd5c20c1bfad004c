#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <boost/optional.hpp>
#include <vyr/algorithms/neural_net_interface/NeuralNet.hpp>
#include <vyr/algorithms/neural_net_interface/Types.hpp>

#include "ForwardingNetwork.hpp"

namespace vyr::host {

/// The output of one more layer of the networks that the tagger runs, kept for the rating in
/// progress on the constructing thread: while it lives, every CauseLayerNetwork run on this
/// thread leaves its cause layer here. One per thread at a time.
class CauseLayerCapture {
 public:
  CauseLayerCapture();
  ~CauseLayerCapture();
  CauseLayerCapture(const CauseLayerCapture&) = delete;
  CauseLayerCapture& operator=(const CauseLayerCapture&) = delete;

  /// The strengths, each in [0, 1], of the first `count` causes, from the layer `layer` of the
  /// last network run. Throws std::runtime_error when no network ran or the layer holds fewer
  /// than `count` values.
  std::vector<float> strengths(const std::string& layer, std::size_t count) const;

 private:
  friend class CauseLayerNetwork;
  static CauseLayerCapture* active();
  std::shared_ptr<algorithms::neural_net_interface::Tensor> layerValues;
};

/// A tagger's network that reads its cause layer in the same run as the layer the tagger asks
/// for, so that the causes cost no second run: the host caches it in the factory under the
/// network's name before the tagger looks the network up. Everything else is the wrapped
/// network's.
class CauseLayerNetwork : public ForwardingNetwork {
 public:
  CauseLayerNetwork(std::shared_ptr<const algorithms::neural_net_interface::NeuralNet> network,
                    std::string causeLayer);

  /// The wrapped network's outputs of `outputLayers`; with a CauseLayerCapture on this thread,
  /// the cause layer is read too and left in the capture.
  std::unordered_map<std::string, std::shared_ptr<algorithms::neural_net_interface::Tensor>>
  forward(const algorithms::neural_net_interface::InputData& data,
          const std::vector<std::string>& outputLayers,
          const boost::optional<std::string>& fromLayer) const override;

 private:
  std::string causeLayer;
};

}  // namespace vyr::host
