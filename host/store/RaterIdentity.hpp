#pragma once

#include <string>

#include "configuration/HostConfiguration.hpp"

namespace vyr::host {

/// Identifies everything a rating depends on: the networks' files and settings, the tag
/// definitions, the face detector and its files, the quality and eye bands, the cause tags, and
/// whether faces are searched for and reported, as one fingerprint. A stored rating made under another identity is stale.
/// Throws ConfigurationError when a file cannot be read.
std::string raterIdentity(const HostConfiguration& configuration, bool reportFaces);

}  // namespace vyr::host
