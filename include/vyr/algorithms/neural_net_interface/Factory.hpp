#pragma once

#include <string>
#include <vector>

#include <vyr/Export.hpp>

namespace vyr::algorithms::neural_net_interface {

/// The OpenVINO devices the engine finds on this machine, such as "CPU".
VYR_EXPORT std::vector<std::string> getAvailableIntelDevices();

}  // namespace vyr::algorithms::neural_net_interface
