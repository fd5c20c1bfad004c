#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include <vyr/algorithms/neural_net_interface/NeuralNet.hpp>
#include <vyr/algorithms/neural_net_interface/Types.hpp>

#include "ForwardingNetwork.hpp"

namespace vyr::host {

/// A network compiled when it first runs rather than when the host starts, for a network that a
/// run may never need: the portrait network of a library of landscape photographs. It answers
/// for its layers as `twin`, a compiled network of the same files, does, and for its input with
/// `inputShape`, without creating the network; forward and predictShapes create it first. Safe
/// from several threads; a creation that fails is tried again by the next run.
class DeferredNetwork : public ForwardingNetwork {
 public:
  using Creation =
      std::function<std::shared_ptr<const algorithms::neural_net_interface::NeuralNet>()>;

  DeferredNetwork(const std::string& name,
                  std::shared_ptr<const algorithms::neural_net_interface::NeuralNet> twin,
                  const algorithms::neural_net_interface::Shape& inputShape, Creation create);

  /// Whether the network has been created.
  bool created() const;

  algorithms::neural_net_interface::Shape getInputShape() const override;

 protected:
  const algorithms::neural_net_interface::NeuralNet& running() const override;

 private:
  algorithms::neural_net_interface::Shape inputShape;
  Creation create;
  mutable std::once_flag creation;
  mutable std::shared_ptr<const algorithms::neural_net_interface::NeuralNet> createdNetwork;
  mutable std::atomic<bool> isCreated{false};
};

}  // namespace vyr::host
