#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <boost/optional.hpp>
#include <vyr/algorithms/neural_net_interface/NeuralNet.hpp>
#include <vyr/algorithms/neural_net_interface/Types.hpp>

namespace vyr::host {

/// A network that answers every call with the answer of another network, `described`, so that a
/// host's wrapper of a network overrides only the calls it changes. The runs (forward,
/// predictShapes) go to running(), which a wrapper whose runs go elsewhere overrides.
class ForwardingNetwork : public algorithms::neural_net_interface::NeuralNet {
 public:
  algorithms::neural_net_interface::InferenceEngine getInferenceEngine() const override;
  std::vector<std::string> getLayerNames(const bool& flag) const override;
  std::vector<std::string> getInputNames() const override;
  std::vector<std::string> getOutputNames() const override;
  algorithms::neural_net_interface::Shape getInputShape() const override;
  std::unordered_map<std::string, std::shared_ptr<algorithms::neural_net_interface::Tensor>>
  forward(const algorithms::neural_net_interface::InputData& data,
          const std::vector<std::string>& outputLayers,
          const boost::optional<std::string>& fromLayer) const override;
  std::unordered_map<std::string, algorithms::neural_net_interface::Shape> predictShapes(
      const algorithms::neural_net_interface::Shape& inputShape,
      const std::vector<std::string>& outputLayers,
      const boost::optional<std::string>& fromLayer) const override;

 protected:
  /// `described` may be null only for a wrapper whose own constructor then throws.
  ForwardingNetwork(const std::string& name,
                    std::shared_ptr<const algorithms::neural_net_interface::NeuralNet> described);

  /// The network that runs: the described one unless a wrapper says otherwise.
  virtual const algorithms::neural_net_interface::NeuralNet& running() const;

 private:
  std::shared_ptr<const algorithms::neural_net_interface::NeuralNet> described;
};

}  // namespace vyr::host
