#pragma once

#include <optional>
#include <vector>

#include "configuration/HostConfiguration.hpp"

namespace vyr::host {

/// One of the networks the host runs itself, beside the tagger's: one row of hostNetworks().
/// Every one is created alike (QualityRater: the engine's CPU plug-in, its input size read
/// from its files, one stream for every 8 images rated at once) under its key in the network
/// factory; the unit that uses it (faces/, the rater's detail view) takes it from there.
struct HostNetwork {
  /// Its key in the configuration, which is also its name in the network factory.
  const char* key;
  /// What `vyr --version` calls it.
  const char* label;
  /// Its files, as the configuration names them; none when it names none.
  std::optional<NetworkFiles> (*files)(const HostConfiguration& configuration);
  /// Whether a rating runs it, once the configuration names it: what else it needs.
  bool (*needed)(const HostConfiguration& configuration, bool reportFaces);
  /// What it adds to the identity of a rating besides its key and files: the settings that
  /// change the ratings it takes part in.
  std::vector<double> (*settings)(const HostConfiguration& configuration);
};

/// The keys of the rows, for the units that use the networks.
constexpr const char* FACE_DETECTION_NETWORK = "faceDetectionNetwork";
constexpr const char* FACE_LANDMARK_NETWORK = "faceLandmarkNetwork";
constexpr const char* EYE_NETWORK = "eyeNetwork";
constexpr const char* DETAIL_NETWORK = "detailNetwork";
/// The output of the detail network that holds its score.
constexpr const char* DETAIL_SCORE_LAYER = "quality";

/// The host's own networks, one row each, in the order they are created.
const std::vector<HostNetwork>& hostNetworks();

/// The rows of the networks a rating under `configuration` runs, with their files.
struct RunNetwork {
  const HostNetwork* network;
  NetworkFiles files;
};
std::vector<RunNetwork> hostNetworksRun(const HostConfiguration& configuration, bool reportFaces);

/// Whether a rating under `configuration` runs the network of key `key`.
bool runsHostNetwork(const HostConfiguration& configuration, bool reportFaces, const char* key);

}  // namespace vyr::host
