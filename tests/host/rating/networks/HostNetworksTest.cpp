/*
 * Tests which of the configured host networks a rating runs, depending on the face detector and on
 * whether faces are reported. Each case builds a configuration naming all four networks and
 * compares the resulting set of keys with the expected one. The same question is then put for each
 * known network by its key, so the list and the single query must agree.
 */
#include "rating/networks/HostNetworks.hpp"

#include <set>
#include <string>

#include <gtest/gtest.h>

namespace vyr::host {
namespace {

struct RunCase {
  // The name becomes the suffix of the test's name, where GoogleTest accepts only letters, digits
  // and underscores.
  const char* name;
  FaceDetectorKind detector;
  bool reportFaces;
  std::set<std::string> run;
};

class HostNetworksRun : public testing::TestWithParam<RunCase> {};

// A configuration that names every host network: which of them a rating compiles and runs.
// Without faces reported no face is searched for, so only the detail network is left.
TEST_P(HostNetworksRun, RunsTheFaceNetworksOnlyWhenFacesAreReported) {
  const RunCase& example = GetParam();
  HostConfiguration configuration;
  // The detector is the only part of the configuration that differs between cases; the files are
  // named in all of them, so a network is left out by choice and not for want of files.
  configuration.faceDetector = example.detector;
  configuration.faceDetectionNetwork = {"detection.xml", "detection.bin"};
  configuration.faceLandmarkNetwork = {"mesh.xml", "mesh.bin"};
  configuration.eyeNetwork = NetworkFiles{"eyes.xml", "eyes.bin"};
  DetailNetworkConfiguration detail;
  detail.files = {"detail.xml", "detail.bin"};
  configuration.detailNetwork = detail;
  // Gathered in a set because the order in which the networks are listed does not matter here.
  std::set<std::string> run;
  for (const RunNetwork& network : hostNetworksRun(configuration, example.reportFaces)) {
    run.insert(network.network->key);
  }
  EXPECT_EQ(run, example.run);
  for (const HostNetwork& network : hostNetworks()) {
    EXPECT_EQ(runsHostNetwork(configuration, example.reportFaces, network.key),
              example.run.count(network.key) == 1)
        << network.key;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostNetworksRun,
    testing::Values(
        RunCase{"neural_with_faces", FaceDetectorKind::NEURAL, true,
                {FACE_DETECTION_NETWORK, FACE_LANDMARK_NETWORK, EYE_NETWORK, DETAIL_NETWORK}},
        RunCase{"neural_without_faces", FaceDetectorKind::NEURAL, false, {DETAIL_NETWORK}},
        RunCase{"haar_with_faces", FaceDetectorKind::HAAR, true, {DETAIL_NETWORK}},
        RunCase{"haar_without_faces", FaceDetectorKind::HAAR, false, {DETAIL_NETWORK}}),
    [](const testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vyr::host
