#pragma once

#include <string>

#include "HostConfiguration.hpp"

namespace vyr::host {

/// Identifies everything a rating depends on: the networks' files and settings, the tag
/// definitions, the face cascade and the quality bands, as one fingerprint. A stored rating
/// made under another identity is stale. Throws ConfigurationError when a file cannot be read.
std::string raterIdentity(const HostConfiguration& configuration);

}  // namespace vyr::host
