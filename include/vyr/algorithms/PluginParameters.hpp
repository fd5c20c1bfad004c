#pragma once

#include <string>
#include <unordered_map>

// Failures: none.

namespace vyr::algorithms {

/// A module's configuration from the host: section name (the module's name) to key to value.
using PluginParameters =
    std::unordered_map<std::string, std::unordered_map<std::string, std::string>>;

}  // namespace vyr::algorithms
