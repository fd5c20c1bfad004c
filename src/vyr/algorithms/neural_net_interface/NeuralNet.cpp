/*
 * Keeps the name a network is constructed with and hands it back by const reference.
 */
#include <vyr/algorithms/neural_net_interface/NeuralNet.hpp>

namespace vyr::algorithms::neural_net_interface {

NeuralNet::NeuralNet(const std::string& name) : name(name) {}

NeuralNet::~NeuralNet() = default;

const std::string& NeuralNet::getName() const { return name; }

}  // namespace vyr::algorithms::neural_net_interface
