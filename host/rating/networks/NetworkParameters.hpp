#pragma once

#include <filesystem>

#include <vyr/algorithms/misc/NeuralNetworkParameters.hpp>

#include "configuration/HostConfiguration.hpp"

namespace vyr::host {

// How the rater's networks are compiled: for a number of engine streams that follows the
// number of images rated at once, each stream of one thread, with the engine's cache of
// compiled networks in `modelCacheFolder` (empty for none).

/// The parameters of a network of the configuration, which the tagger runs on its high-quality
/// cover resize in BGR. Throws ConfigurationError, naming the network, for an unknown engine
/// or inference precision.
algorithms::misc::NeuralNetworkParameters taggerNetworkParameters(
    const NetworkConfiguration& network, unsigned int concurrentRatings,
    const std::filesystem::path& modelCacheFolder);

/// The parameters of one of the host's own networks, whose input size is left to its files.
algorithms::misc::NeuralNetworkParameters hostNetworkParameters(
    const NetworkFiles& files, unsigned int concurrentRatings,
    const std::filesystem::path& modelCacheFolder);

}  // namespace vyr::host
