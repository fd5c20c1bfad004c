/*
 * Passes each call of the network interface on to another network. Questions about engine, layers,
 * inputs and outputs go straight to described, while forward and predictShapes go through the
 * virtual running(). A subclass can therefore redirect the runs without touching the descriptions,
 * or answer a description without starting what running() would start.
 */
#include "ForwardingNetwork.hpp"

#include <utility>

namespace vyr::host {

namespace nni = algorithms::neural_net_interface;

ForwardingNetwork::ForwardingNetwork(const std::string& name,
                                     std::shared_ptr<const nni::NeuralNet> described)
    : NeuralNet(name), described(std::move(described)) {}

// Dereferences described without a test, so a subclass that accepts null must reject it in its
// constructor or override this.
const nni::NeuralNet& ForwardingNetwork::running() const { return *described; }

nni::InferenceEngine ForwardingNetwork::getInferenceEngine() const {
  return described->getInferenceEngine();
}

std::vector<std::string> ForwardingNetwork::getLayerNames(const bool& flag) const {
  return described->getLayerNames(flag);
}

std::vector<std::string> ForwardingNetwork::getInputNames() const {
  return described->getInputNames();
}

std::vector<std::string> ForwardingNetwork::getOutputNames() const {
  return described->getOutputNames();
}

nni::Shape ForwardingNetwork::getInputShape() const { return described->getInputShape(); }

std::unordered_map<std::string, std::shared_ptr<nni::Tensor>> ForwardingNetwork::forward(
    const nni::InputData& data, const std::vector<std::string>& outputLayers,
    const boost::optional<std::string>& fromLayer) const {
  return running().forward(data, outputLayers, fromLayer);
}

std::unordered_map<std::string, nni::Shape> ForwardingNetwork::predictShapes(
    const nni::Shape& inputShape, const std::vector<std::string>& outputLayers,
    const boost::optional<std::string>& fromLayer) const {
  return running().predictShapes(inputShape, outputLayers, fromLayer);
}

}  // namespace vyr::host
