/*
 * Tests a wrapper that reads a network's cause layer in the same run that gives the score. While a
 * capture object lives on the calling thread, the wrapper adds the cause layer to the requested
 * ones, keeps its values for the capture and returns only what the caller asked for. The inner
 * network records the layers of each run, so the tests can see what was really requested. The
 * captures belong to one thread, and a thread can hold one at a time.
 */
#include "rating/networks/QualityCauses.hpp"

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/ThrownMessage.hpp"

namespace nni = vyr::algorithms::neural_net_interface;
using vyr::host::CauseLayerCapture;
using vyr::host::CauseLayerNetwork;
using vyr::test::messageOf;

namespace {

// A network whose every layer holds the values given for it; it records the layers of each run.
class RecordingNetwork : public nni::NeuralNet {
 public:
  RecordingNetwork() : nni::NeuralNet("recording") {}

  nni::InferenceEngine getInferenceEngine() const override { return nni::InferenceEngine::INTEL; }
  std::vector<std::string> getLayerNames(const bool&) const override { return {}; }
  std::vector<std::string> getInputNames() const override { return {"image"}; }
  std::vector<std::string> getOutputNames() const override { return {"score", "causes"}; }
  nni::Shape getInputShape() const override { return nni::Shape(1, 4, 2, 3); }
  std::unordered_map<std::string, std::shared_ptr<nni::Tensor>> forward(
      const nni::InputData&, const std::vector<std::string>& outputLayers,
      const boost::optional<std::string>&) const override {
    // Recorded before anything is computed, so runs shows the layers exactly as the wrapper passed
    // them on, in their order.
    runs.push_back(outputLayers);
    std::unordered_map<std::string, std::shared_ptr<nni::Tensor>> outputs;
    for (const std::string& layer : outputLayers) {
      // Any layer other than score gets the cause values. They are read at the time of the run, so
      // a test can change them between runs.
      const std::vector<float>& values = layer == "score" ? score : causes;
      cv::Mat plane(1, static_cast<int>(values.size()), CV_32F);
      std::copy(values.begin(), values.end(), plane.begin<float>());
      outputs.emplace(layer, std::make_shared<nni::Tensor>(std::vector<cv::Mat>{plane}));
    }
    return outputs;
  }
  std::unordered_map<std::string, nni::Shape> predictShapes(
      const nni::Shape&, const std::vector<std::string>&,
      const boost::optional<std::string>&) const override {
    return {};
  }

  std::vector<float> score = {0.75F};
  std::vector<float> causes = {0.125F, 0.5F, 1.0F};
  // Mutable because forward is const in the interface but has to record its calls.
  mutable std::vector<std::vector<std::string>> runs;
};

class QualityCausesTest : public ::testing::Test {
 protected:
  // Must stay declared before the wrapper: members are initialised in this order, and the wrapper
  // takes this pointer.
  std::shared_ptr<RecordingNetwork> inner = std::make_shared<RecordingNetwork>();
  CauseLayerNetwork network{inner, "causes"};
  const nni::InputData input{cv::Mat(2, 4, CV_8UC3, cv::Scalar::all(0))};

  using Runs = std::vector<std::vector<std::string>>;
};

TEST_F(QualityCausesTest, ReadsTheCauseLayerInTheRunThatGivesTheScore) {
  // The capture has to exist before the run, since the wrapper keeps the values only while one is
  // in place.
  const CauseLayerCapture capture;
  const auto outputs = network.forward(input, {"score"}, boost::none);

  // One run with both layers, not two runs: the causes cost no second pass through the network.
  EXPECT_EQ(inner->runs, (Runs{{"score", "causes"}}));
  // The caller gets what it asked for, no more.
  ASSERT_EQ(outputs.size(), 1U);
  EXPECT_FLOAT_EQ(outputs.at("score")->flatten().front().front(), 0.75F);
  // The layer holds three values; asking for two gives the first two, so a layer may be longer
  // than the number of causes in use.
  EXPECT_EQ(capture.strengths("causes", 2), (std::vector<float>{0.125F, 0.5F}));
  EXPECT_EQ(capture.strengths("causes", 3), (std::vector<float>{0.125F, 0.5F, 1.0F}));
}

TEST_F(QualityCausesTest, ACauseLayerTheCallerAsksForIsReadOnceAndKept) {
  const CauseLayerCapture capture;
  const auto outputs = network.forward(input, {"causes"}, boost::none);

  // The layer is already among those requested, so it is not added a second time, and this time it
  // stays in the returned outputs.
  EXPECT_EQ(inner->runs, (Runs{{"causes"}}));
  EXPECT_EQ(outputs.count("causes"), 1U);
  EXPECT_EQ(capture.strengths("causes", 1), (std::vector<float>{0.125F}));
}

TEST_F(QualityCausesTest, WithoutACaptureTheNetworkRunsAsAsked) {
  const auto outputs = network.forward(input, {"score"}, boost::none);
  EXPECT_EQ(inner->runs, (Runs{{"score"}}));
  EXPECT_EQ(outputs.size(), 1U);
  EXPECT_EQ(network.getName(), "recording");
  EXPECT_EQ(network.getInputShape().getWidth(), 4U);
}

TEST_F(QualityCausesTest, EachRatingSeesOnlyItsOwnThreadsRun) {
  const CauseLayerCapture capture;
  std::thread other([&] {
    const CauseLayerCapture ownCapture;
    // The main thread only waits in join meanwhile, so changing the shared inner network needs no
    // lock.
    inner->causes = {0.25F};
    network.forward(input, {"score"}, boost::none);
    EXPECT_EQ(ownCapture.strengths("causes", 1), (std::vector<float>{0.25F}));
  });
  other.join();
  // The other thread's run went to its own capture. This one saw no run and must report that,
  // instead of giving 0.25 or an empty list.
  EXPECT_EQ(messageOf([&] { capture.strengths("causes", 1); }),
            "the tagger ran no network with the cause layer \"causes\"");
}

TEST_F(QualityCausesTest, FailsOnTooFewValuesAndOnASecondCapture) {
  const CauseLayerCapture capture;
  network.forward(input, {"score"}, boost::none);
  // Four values are asked of a layer with three, which is an error and not a shorter result.
  EXPECT_EQ(messageOf([&] { capture.strengths("causes", 4); }),
            "the network's layer \"causes\" has fewer than 4 cause values");
  EXPECT_THROW(CauseLayerCapture second, std::logic_error);
  // The failed second capture leaves the first in place.
  network.forward(input, {"score"}, boost::none);
  // The run just above would have stored nothing if the failed constructor had removed the first
  // capture.
  EXPECT_EQ(capture.strengths("causes", 3).size(), 3U);
}

}  // namespace
