#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <boost/optional.hpp>
#include <vyr/Export.hpp>
#include <vyr/algorithms/neural_net_interface/Types.hpp>

// Failures: the OpenVINO backend throws std::invalid_argument starting
// "neural_net_interface: intel: " for an input that does not match the network's input shape, an
// unknown output layer or a `fromLayer`, and std::runtime_error for what the engine reports.

namespace vyr::algorithms::neural_net_interface {

/// A network, whatever engine runs it. Networks are shared between the factory's cache and
/// their users; all operations are const and may run on several threads at once.
class VYR_EXPORT NeuralNet {
 public:
  explicit NeuralNet(const std::string& name);
  virtual ~NeuralNet();
  NeuralNet(const NeuralNet&) = delete;
  NeuralNet& operator=(const NeuralNet&) = delete;

  const std::string& getName() const;

  virtual InferenceEngine getInferenceEngine() const = 0;
  /// UNSUPPORTED: no engine of this system lists its layers; every implementation throws
  /// std::runtime_error.
  virtual std::vector<std::string> getLayerNames(const bool& flag) const = 0;
  virtual std::vector<std::string> getInputNames() const = 0;
  virtual std::vector<std::string> getOutputNames() const = 0;
  /// The shape of the network's single input.
  virtual Shape getInputShape() const = 0;
  /// Runs the network on `data` and returns the output of each layer of `outputLayers`, keyed
  /// by its name. `fromLayer` is UNSUPPORTED: a value throws std::invalid_argument; pass
  /// boost::none.
  virtual std::unordered_map<std::string, std::shared_ptr<Tensor>> forward(
      const InputData& data, const std::vector<std::string>& outputLayers,
      const boost::optional<std::string>& fromLayer) const = 0;
  /// The shape each layer of `outputLayers` has for an input of `inputShape`, without running
  /// the network. `fromLayer` is UNSUPPORTED, as for forward.
  virtual std::unordered_map<std::string, Shape> predictShapes(
      const Shape& inputShape, const std::vector<std::string>& outputLayers,
      const boost::optional<std::string>& fromLayer) const = 0;

 private:
  std::string name;
};

}  // namespace vyr::algorithms::neural_net_interface
