#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include <vyr/vyr.hpp>

namespace vyr::host {

/// A network compiled when it first runs rather than when the host starts, for a network that a
/// run may never need: the portrait network of a library of landscape photographs. It answers
/// for its layers as `twin`, a compiled network of the same files, does, and for its input with
/// `inputShape`, without creating the network. Safe from several threads; a creation that fails
/// is tried again by the next run.
class DeferredNetwork : public algorithms::neural_net_interface::NeuralNet {
 public:
  using Creation =
      std::function<std::shared_ptr<const algorithms::neural_net_interface::NeuralNet>()>;

  DeferredNetwork(const std::string& name,
                  std::shared_ptr<const algorithms::neural_net_interface::NeuralNet> twin,
                  const algorithms::neural_net_interface::Shape& inputShape, Creation create);

  /// Whether the network has been created.
  bool created() const;

  algorithms::neural_net_interface::InferenceEngine getInferenceEngine() const override;
  std::vector<std::string> getLayerNames(const bool& flag) const override;
  std::vector<std::string> getInputNames() const override;
  std::vector<std::string> getOutputNames() const override;
  algorithms::neural_net_interface::Shape getInputShape() const override;
  /// These two create the network first.
  std::unordered_map<std::string, std::shared_ptr<algorithms::neural_net_interface::Tensor>>
  forward(const algorithms::neural_net_interface::InputData& data,
          const std::vector<std::string>& outputLayers,
          const boost::optional<std::string>& fromLayer) const override;
  std::unordered_map<std::string, algorithms::neural_net_interface::Shape> predictShapes(
      const algorithms::neural_net_interface::Shape& inputShape,
      const std::vector<std::string>& outputLayers,
      const boost::optional<std::string>& fromLayer) const override;

 private:
  const algorithms::neural_net_interface::NeuralNet& network() const;

  std::shared_ptr<const algorithms::neural_net_interface::NeuralNet> twin;
  algorithms::neural_net_interface::Shape inputShape;
  Creation create;
  mutable std::once_flag creation;
  mutable std::shared_ptr<const algorithms::neural_net_interface::NeuralNet> createdNetwork;
  mutable std::atomic<bool> isCreated{false};
};

}  // namespace vyr::host
