/*
 * Stands in for a network whose creation is put off until its results are needed. Questions about
 * engine, layers and names go to the twin, and the input shape is the stored one, so none of them
 * triggers creation. forward and predictShapes go through network(), which creates the real one on
 * first use and keeps it.
 */
#include "DeferredNetwork.hpp"

#include <stdexcept>
#include <utility>

namespace vyr::host {

namespace nni = algorithms::neural_net_interface;

DeferredNetwork::DeferredNetwork(const std::string& name,
                                 std::shared_ptr<const nni::NeuralNet> twin,
                                 const nni::Shape& inputShape, Creation create)
    : NeuralNet(name), twin(std::move(twin)), inputShape(inputShape), create(std::move(create)) {
  // Checks the members, as the parameters of the same names have been moved from.
  if (!this->twin || !this->create) {
    throw std::invalid_argument("DeferredNetwork: a twin network and a creation are needed");
  }
}

// Does not wait for a creation under way; it reports false until that has finished.
bool DeferredNetwork::created() const { return isCreated.load(); }

const nni::NeuralNet& DeferredNetwork::network() const {
  // Concurrent callers wait here for one creation. An exception leaves the flag unset, so a later
  // call tries again.
  std::call_once(creation, [this] {
    std::shared_ptr<const nni::NeuralNet> network = create();
    if (!network) {
      throw std::runtime_error("the network \"" + getName() + "\" was not created");
    }
    createdNetwork = std::move(network);
    // Set after the pointer is stored, so that true means the network is in place.
    isCreated = true;
  });
  return *createdNetwork;
}

nni::InferenceEngine DeferredNetwork::getInferenceEngine() const {
  return twin->getInferenceEngine();
}

std::vector<std::string> DeferredNetwork::getLayerNames(const bool& flag) const {
  return twin->getLayerNames(flag);
}

std::vector<std::string> DeferredNetwork::getInputNames() const { return twin->getInputNames(); }

std::vector<std::string> DeferredNetwork::getOutputNames() const { return twin->getOutputNames(); }

nni::Shape DeferredNetwork::getInputShape() const { return inputShape; }

std::unordered_map<std::string, std::shared_ptr<nni::Tensor>> DeferredNetwork::forward(
    const nni::InputData& data, const std::vector<std::string>& outputLayers,
    const boost::optional<std::string>& fromLayer) const {
  return network().forward(data, outputLayers, fromLayer);
}

std::unordered_map<std::string, nni::Shape> DeferredNetwork::predictShapes(
    const nni::Shape& inputShape, const std::vector<std::string>& outputLayers,
    const boost::optional<std::string>& fromLayer) const {
  return network().predictShapes(inputShape, outputLayers, fromLayer);
}

}  // namespace vyr::host
