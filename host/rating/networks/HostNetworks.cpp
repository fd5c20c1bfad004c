#include "HostNetworks.hpp"

#include <algorithm>
#include <cstring>

namespace vyr::host {

namespace {

bool neural(const HostConfiguration& configuration) {
  return configuration.faceDetector == FaceDetectorKind::NEURAL;
}

bool always(const HostConfiguration& /*configuration*/, bool /*reportFaces*/) { return true; }

// Faces are searched for only when they are reported.
bool whenFacesReported(const HostConfiguration& /*configuration*/, bool reportFaces) {
  return reportFaces;
}

std::vector<double> noSettings(const HostConfiguration& /*configuration*/) { return {}; }

}  // namespace

const std::vector<HostNetwork>& hostNetworks() {
  static const std::vector<HostNetwork> networks = {
      // Finds the faces for the neural face detector.
      {FACE_DETECTION_NETWORK, "face detection",
       [](const HostConfiguration& configuration) {
         return neural(configuration) ? std::optional(configuration.faceDetectionNetwork)
                                      : std::nullopt;
       },
       &whenFacesReported, &noSettings},
      // Confirms the faces the detector is not sure of, and places the eyes.
      {FACE_LANDMARK_NETWORK, "face landmarks",
       [](const HostConfiguration& configuration) {
         return neural(configuration) ? std::optional(configuration.faceLandmarkNetwork)
                                      : std::nullopt;
       },
       &whenFacesReported, &noSettings},
      // Finds the lids in a cut-out of each eye.
      {EYE_NETWORK, "eyes",
       [](const HostConfiguration& configuration) {
         return neural(configuration) ? configuration.eyeNetwork : std::nullopt;
       },
       &whenFacesReported, &noSettings},
      // Rates windows of the photograph at its own resolution, mixed into the tagger's score and
      // its causes; the windows, the causes' thresholds and the out-of-focus tag change the
      // ratings.
      {DETAIL_NETWORK, "detail",
       [](const HostConfiguration& configuration) {
         return configuration.detailNetwork ? std::optional(configuration.detailNetwork->files)
                                            : std::nullopt;
       },
       &always,
       [](const HostConfiguration& configuration) {
         const DetailNetworkConfiguration& detail = *configuration.detailNetwork;
         std::vector<double> settings{
             detail.share, static_cast<double>(detail.windows),
             detail.outOfFocusTagIndex ? static_cast<double>(*detail.outOfFocusTagIndex) : -1.0};
         if (detail.causes) {
           for (const CauseTag& tag : detail.causes->tags) {
             settings.push_back(tag.threshold);
             settings.push_back(tag.tagIndex);
           }
         }
         return settings;
       }},
  };
  return networks;
}

std::vector<RunNetwork> hostNetworksRun(const HostConfiguration& configuration, bool reportFaces) {
  std::vector<RunNetwork> run;
  for (const HostNetwork& network : hostNetworks()) {
    if (const auto files = network.files(configuration);
        files && network.needed(configuration, reportFaces)) {
      run.push_back({&network, *files});
    }
  }
  return run;
}

bool runsHostNetwork(const HostConfiguration& configuration, bool reportFaces, const char* key) {
  const auto run = hostNetworksRun(configuration, reportFaces);
  return std::any_of(run.begin(), run.end(), [key](const RunNetwork& network) {
    return std::strcmp(network.network->key, key) == 0;
  });
}

}  // namespace vyr::host
