/*
 * Puts off creating a network until running() is first called, which the inherited forward and
 * predictShapes do. Threads that arrive during the creation wait in call_once and then share the
 * one network.
 */
#include "DeferredNetwork.hpp"

#include <stdexcept>
#include <utility>

namespace vyr::host {

namespace nni = algorithms::neural_net_interface;

DeferredNetwork::DeferredNetwork(const std::string& name,
                                 std::shared_ptr<const nni::NeuralNet> twin,
                                 const nni::Shape& inputShape, Creation create)
    : ForwardingNetwork(name, twin), inputShape(inputShape), create(std::move(create)) {
  // Tests the member, because the parameter create has been moved from; twin was only copied to
  // the base.
  if (!twin || !this->create) {
    throw std::invalid_argument("DeferredNetwork: a twin network and a creation are needed");
  }
}

// Reads an atomic, since a once_flag cannot be queried.
bool DeferredNetwork::created() const { return isCreated.load(); }

const nni::NeuralNet& DeferredNetwork::running() const {
  std::call_once(creation, [this] {
    std::shared_ptr<const nni::NeuralNet> network = create();
    if (!network) {
      throw std::runtime_error("the network \"" + getName() + "\" was not created");
    }
    createdNetwork = std::move(network);
    isCreated = true;
  });
  return *createdNetwork;
}

nni::Shape DeferredNetwork::getInputShape() const { return inputShape; }

}  // namespace vyr::host
