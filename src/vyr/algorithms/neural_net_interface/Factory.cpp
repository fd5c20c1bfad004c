#include <vyr/algorithms/neural_net_interface/Factory.hpp>

#include "vyr/algorithms/neural_net_interface/OpenVinoEngine.hpp"

namespace vyr::algorithms::neural_net_interface {

std::vector<std::string> getAvailableIntelDevices() {
  return implementation_wrapper::engine::availableDevices();
}

}  // namespace vyr::algorithms::neural_net_interface
