/*
 * Tests a network that is created only when it is first run. Until then it answers questions about
 * its ports from a twin that already exists, and gives the input shape it was constructed with.
 * The fixture supplies the twin and a creation function that counts its calls, so the tests can
 * tell answers that need no creation from runs that do. Further tests cover eight threads racing
 * for the first run, creations that fail, and missing constructor arguments.
 */
#include "rating/networks/DeferredNetwork.hpp"

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace nni = vyr::algorithms::neural_net_interface;
using vyr::host::DeferredNetwork;

namespace {

// A network whose one output "score" holds `score`, and which answers for its ports with `outputs`.
class FixedNetwork : public nni::NeuralNet {
 public:
  // The port list is independent of what forward returns, so a test can tell from the names alone
  // whether the twin or the created network answered.
  FixedNetwork(float score, std::vector<std::string> outputs)
      : nni::NeuralNet("fixed"), score(score), outputs(std::move(outputs)) {}

  nni::InferenceEngine getInferenceEngine() const override { return nni::InferenceEngine::INTEL; }
  std::vector<std::string> getLayerNames(const bool&) const override { return {"layer"}; }
  std::vector<std::string> getInputNames() const override { return {"image"}; }
  std::vector<std::string> getOutputNames() const override { return outputs; }
  nni::Shape getInputShape() const override { return nni::Shape(1, 4, 2, 3); }
  std::unordered_map<std::string, std::shared_ptr<nni::Tensor>> forward(
      const nni::InputData&, const std::vector<std::string>&,
      const boost::optional<std::string>&) const override {
    // A single 1 x 1 plane makes the flattened tensor hold exactly one value, the one scoreOf
    // takes from the front.
    cv::Mat plane(1, 1, CV_32F, cv::Scalar::all(score));
    return {{"score", std::make_shared<nni::Tensor>(std::vector<cv::Mat>{plane})}};
  }
  std::unordered_map<std::string, nni::Shape> predictShapes(
      const nni::Shape&, const std::vector<std::string>&,
      const boost::optional<std::string>&) const override {
    return {{"score", nni::Shape(1, 1, 1, 1)}};
  }

 private:
  float score;
  std::vector<std::string> outputs;
};

float scoreOf(const nni::NeuralNet& network) {
  const nni::InputData input{cv::Mat(2, 4, CV_8UC3, cv::Scalar::all(0))};
  return network.forward(input, {"score"}, boost::none).at("score")->flatten().front().front();
}

class DeferredNetworkTest : public ::testing::Test {
 protected:
  // The twin would score 0.25 while the created networks are given 0.75 or 0.5, so a run passed to
  // the twin by mistake would show in the score.
  std::shared_ptr<const nni::NeuralNet> twin =
      std::make_shared<FixedNetwork>(0.25F, std::vector<std::string>{"score", "causes"});
  // The twin's shape is 1, 4, 2, 3; here the two middle sizes are exchanged, so the input shape
  // cannot have come from the twin.
  const nni::Shape turned{1, 2, 4, 3};
  std::atomic<int> creations{0};

  // The returned function refers to the fixture's counter through this, so it must not be called
  // after the fixture is gone. The tests keep their networks as locals, which end earlier.
  DeferredNetwork::Creation counted(float score) {
    return [this, score]() -> std::shared_ptr<const nni::NeuralNet> {
      ++creations;
      return std::make_shared<FixedNetwork>(score, std::vector<std::string>{"score"});
    };
  }
};

TEST_F(DeferredNetworkTest, AnswersForItsPortsWithoutBeingCreated) {
  const DeferredNetwork network("portrait", twin, turned, counted(0.75F));

  EXPECT_EQ(network.getName(), "portrait");
  // The created network would list only score; the second name shows that the twin answered.
  EXPECT_EQ(network.getOutputNames(), (std::vector<std::string>{"score", "causes"}));
  EXPECT_EQ(network.getInputNames(), std::vector<std::string>{"image"});
  EXPECT_EQ(network.getLayerNames(true), std::vector<std::string>{"layer"});
  EXPECT_EQ(network.getInputShape(), turned);
  EXPECT_FALSE(network.created());
  EXPECT_EQ(creations, 0);
}

TEST_F(DeferredNetworkTest, TheFirstRunCreatesTheNetworkOnceForEveryThread) {
  const DeferredNetwork network("portrait", twin, turned, counted(0.75F));
  std::vector<std::thread> threads;
  std::atomic<int> rightScores{0};
  for (int index = 0; index < 8; ++index) {
    // Checks are summed in an atomic instead of being asserted in the threads: eight right scores
    // mean that no thread ran before the network was ready.
    threads.emplace_back([&] { rightScores += scoreOf(network) == 0.75F ? 1 : 0; });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }

  EXPECT_EQ(rightScores, 8);
  EXPECT_EQ(creations, 1);
  EXPECT_TRUE(network.created());
  // Once created, the network is reused: asking it for shapes leaves the count at one.
  EXPECT_EQ(network.predictShapes(turned, {"score"}, boost::none).at("score"),
            nni::Shape(1, 1, 1, 1));
  EXPECT_EQ(creations, 1);
}

TEST_F(DeferredNetworkTest, AFailedCreationIsTriedAgainByTheNextRun) {
  int attempts = 0;
  const DeferredNetwork network(
      "portrait", twin, turned, [&attempts]() -> std::shared_ptr<const nni::NeuralNet> {
        // The first attempt throws, the second returns null and the third gives a network, so the
        // three runs below meet each case in turn.
        if (++attempts == 1) {
          throw std::runtime_error("out of memory");
        }
        return attempts == 2 ? nullptr
                             : std::make_shared<FixedNetwork>(0.5F, std::vector<std::string>{});
      });

  EXPECT_THROW(scoreOf(network), std::runtime_error);
  EXPECT_FALSE(network.created());
  // A creation that gives no network is a failure too, not a network to run.
  EXPECT_THROW(scoreOf(network), std::runtime_error);
  // The two failures before leave nothing behind that blocks a later run; this one creates the
  // network and scores with it.
  EXPECT_FLOAT_EQ(scoreOf(network), 0.5F);
  EXPECT_EQ(attempts, 3);
}

TEST_F(DeferredNetworkTest, NeedsATwinAndACreation) {
  // Both arguments are checked at construction, so a missing one shows there and not at the first
  // run.
  EXPECT_THROW(DeferredNetwork("portrait", nullptr, turned, counted(0.5F)), std::invalid_argument);
  EXPECT_THROW(DeferredNetwork("portrait", twin, turned, nullptr), std::invalid_argument);
}

}  // namespace
