// Networks created by several threads at once through the factory, on real networks.

#include <vyr/algorithms/misc/NeuralNetFactory.hpp>

#include <thread>

#include <gtest/gtest.h>

#include "support/BackendNetworks.hpp"
#include "support/PluginFolder.hpp"
#include "support/TemporaryFolder.hpp"
#include "support/ThrownMessage.hpp"

using vyr::algorithms::misc::ColorSpace;
using vyr::algorithms::misc::NeuralNetFactory;
using vyr::algorithms::misc::NeuralNetworkParameters;
using vyr::algorithms::misc::ResizeMethod;
namespace nni = vyr::algorithms::neural_net_interface;

namespace {

// Each test gets its own folders for network files and plug-in description files. The factories
// are local to the test bodies, so they and the networks they hold are gone before the folders are
// destroyed.
class NeuralNetFactoryConcurrency : public ::testing::Test {
 protected:
  // Networks "net0" to "net<count - 1>", each with its own files.
  std::map<std::string, NeuralNetworkParameters> parameterMap(int count) {
    std::map<std::string, NeuralNetworkParameters> map;
    for (int index = 0; index < count; ++index) {
      const std::string name = "net" + std::to_string(index);
      const auto files = vyr::test::writeScaledMeanNetwork(networks.string(), name, {1, 3, 8, 8},
                                                           {1.0f, 1.0f, 1.0f});
      map.emplace(name,
                  NeuralNetworkParameters(nni::InferenceEngine::INTEL, files.description,
                                          files.weights, ResizeMethod::PLAIN, ColorSpace::BGR));
    }
    return map;
  }

  vyr::test::TemporaryFolder networks;
  vyr::test::PluginFolder plugins;
};

TEST_F(NeuralNetFactoryConcurrency, TwoWorkersCreateEveryName) {
  NeuralNetFactory factory;
  factory.setParameterMap(parameterMap(5));
  // Five names for two workers, so at least one worker has to come back for a further name.
  factory.makeNeuralNets({"net0", "net1", "net2", "net3", "net4"}, 2, "");
  for (int index = 0; index < 5; ++index) {
    // With false the look-up throws instead of creating, so a name the workers left out fails
    // here.
    const auto& net = factory.getNeuralNet("net" + std::to_string(index), false);
    EXPECT_EQ(net->getName(), "net" + std::to_string(index));
  }
  // A description file is written along with a new core; one file for five networks means that the
  // workers shared a single core.
  EXPECT_EQ(plugins.createdDescriptionFiles(), 1u);
}

TEST_F(NeuralNetFactoryConcurrency, AFailureEndsOnlyItsWorkerAndIsRethrownAfterAll) {
  NeuralNetFactory factory;
  factory.setParameterMap(parameterMap(4));
  // The worker that takes "bad" ends there, and the other one still has to finish the list. The
  // exception reaches the caller after that, which is why all four good names are expected below.
  EXPECT_EQ(vyr::test::messageOf([&] {
              factory.makeNeuralNets({"net0", "net1", "bad", "net2", "net3"}, 2, "");
            }),
            "NeuralNetFactory - Neural net parameter for 'bad' not found!");
  for (int index = 0; index < 4; ++index) {
    EXPECT_NO_THROW(factory.getNeuralNet("net" + std::to_string(index), false)) << index;
  }
}

TEST_F(NeuralNetFactoryConcurrency, TheLastOfSeveralFailuresIsRethrown) {
  NeuralNetFactory factory;
  factory.setParameterMap(parameterMap(1));
  const std::string failure = vyr::test::messageOf([&] {
    // Each bad name ends one of the three workers, so nobody is left to take "net0", although it
    // has parameters.
    factory.makeNeuralNets({"bad1", "bad2", "bad3", "net0"}, 3, "");
  });
  // Which failure comes last depends on scheduling, so the check stops before the digit. rfind
  // with position 0 matches at the start only.
  EXPECT_EQ(failure.rfind("NeuralNetFactory - Neural net parameter for 'bad", 0), 0u) << failure;
  EXPECT_THROW(factory.getNeuralNet("net0", false), std::runtime_error);
}

TEST_F(NeuralNetFactoryConcurrency, DuplicateNamesEndWithOneCachedNetwork) {
  NeuralNetFactory factory;
  factory.setParameterMap(parameterMap(2));
  factory.makeNeuralNets({"net0", "net0", "net0", "net1", "net0", "net1", "net0", "net0"}, 8, "");
  EXPECT_EQ(factory.getNeuralNet("net0", false)->getName(), "net0");
  EXPECT_EQ(factory.getNeuralNet("net1", false)->getName(), "net1");
}

TEST_F(NeuralNetFactoryConcurrency, MakeAndGetOfOneNameShareTheCachedNetwork) {
  NeuralNetFactory factory;
  factory.setParameterMap(parameterMap(1));
  constexpr int THREADS = 8;
  // Sized before any thread starts: each thread writes its own element and nothing reallocates, so
  // no lock is needed.
  std::vector<std::shared_ptr<nni::NeuralNet>> seen(THREADS);
  std::vector<std::thread> threads;
  for (int thread = 0; thread < THREADS; ++thread) {
    // The loop variable is captured by value, because it changes while the threads run.
    threads.emplace_back([&, thread] {
      if (thread % 2 == 0) {
        factory.makeNeuralNet("net0", NeuralNetFactory::DEFAULT_LIBS_PATH);
        seen[static_cast<std::size_t>(thread)] = factory.getNeuralNet("net0", false);
      } else {
        seen[static_cast<std::size_t>(thread)] = factory.getNeuralNet("net0", true);
      }
    });
  }
  // Joining makes the writes to seen visible here.
  for (auto& thread : threads) {
    thread.join();
  }
  const auto& cached = factory.getNeuralNet("net0", false);
  for (const auto& net : seen) {
    EXPECT_EQ(net, cached);
  }
}

}  // namespace
