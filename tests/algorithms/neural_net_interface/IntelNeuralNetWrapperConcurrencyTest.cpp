// Constructions and inferences from several threads at once, through the library.

#include <atomic>
#include <thread>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <vyr/algorithms/neural_net_interface/Factory.hpp>

#include "support/BackendNetworks.hpp"
#include "support/PluginFolder.hpp"
#include "support/TemporaryFolder.hpp"

namespace nni = vyr::algorithms::neural_net_interface;

namespace {

// Also sets the number of networks and the expected failure count, so the tests scale with it.
constexpr int THREADS = 8;

// Runs the body once per thread with the thread's index and returns after the last one has ended,
// so bodies may capture the caller's locals by reference. An exception that leaves a body ends the
// process through std::terminate. No barrier lines the threads up, so their overlap is likely but
// not forced.
template <class Body>
void onThreads(Body body) {
  std::vector<std::thread> threads;
  for (int thread = 0; thread < THREADS; ++thread) {
    threads.emplace_back(body, thread);
  }
  for (auto& thread : threads) {
    thread.join();
  }
}

std::shared_ptr<nni::NeuralNet> create(const vyr::test::IrFiles& files) {
  return nni::createNeuralNet(nni::InferenceEngine::INTEL, files.description, files.weights, "net",
                              {}, nni::Shape(), "", nni::ThreadConfiguration(2u));
}

TEST(IntelNeuralNetWrapperConcurrency, NetworksConstructedAtOnceShareOneCore) {
  vyr::test::TemporaryFolder folder;
  vyr::test::PluginFolder plugins;
  std::vector<vyr::test::IrFiles> files;
  for (int thread = 0; thread < THREADS; ++thread) {
    // A factor per network makes a mix-up visible: index 2 scales by 3 and has to answer 3, 6, 9.
    const float factor = static_cast<float>(thread + 1);
    files.push_back(vyr::test::writeScaledMeanNetwork(
        folder.string(), "net" + std::to_string(thread), {1, 3, 8, 8}, {factor, factor, factor}));
  }
  // Sized up front so that each thread writes just its own element; growing the vector from the
  // threads would be a data race.
  std::vector<std::shared_ptr<nni::NeuralNet>> networks(THREADS);
  onThreads([&](int thread) {
    networks[static_cast<std::size_t>(thread)] = create(files[static_cast<std::size_t>(thread)]);
  });
  // A description file is written when a core is created, so one file for eight constructions
  // means one core.
  EXPECT_EQ(plugins.createdDescriptionFiles(), 1u);
  for (int thread = 0; thread < THREADS; ++thread) {
    const auto outputs = networks[static_cast<std::size_t>(thread)]->forward(
        cv::Mat(8, 8, CV_8UC3, cv::Scalar(1, 2, 3)), {"mean"}, boost::none);
    const float factor = static_cast<float>(thread + 1);
    EXPECT_EQ(outputs.at("mean")->flatten().front(),
              (std::vector<float>{factor, 2 * factor, 3 * factor}));
  }
  // Released from several threads at once, the last one takes the core with it.
  onThreads([&](int thread) { networks[static_cast<std::size_t>(thread)].reset(); });
  // A core that had survived the releases would be reused and the count would stay at 1; the
  // second file shows that a new one was needed.
  create(files.front()).reset();
  EXPECT_EQ(plugins.createdDescriptionFiles(), 2u);
}

TEST(IntelNeuralNetWrapperConcurrency, ConstructionsComeAndGoWhileOthersFail) {
  vyr::test::TemporaryFolder folder;
  vyr::test::PluginFolder plugins;
  const auto good =
      vyr::test::writeScaledMeanNetwork(folder.string(), "good", {1, 3, 4, 4}, {1, 1, 1});
  const auto broken = vyr::test::writeTwoInputNetwork(folder.string(), "broken");
  std::atomic<int> failures{0};
  onThreads([&](int thread) {
    for (int round = 0; round < 4; ++round) {
      try {
        // Even threads build the working network and odd ones the broken one, so failing
        // constructions overlap with successful ones that share the core.
        const auto net = create(thread % 2 == 0 ? good : broken);
        const auto outputs =
            net->forward(cv::Mat(4, 4, CV_8UC3, cv::Scalar(5, 5, 5)), {"mean"}, boost::none);
        EXPECT_EQ(outputs.at("mean")->flatten().front().front(), 5.0f);
      } catch (const std::invalid_argument&) {
        ++failures;
      }
    }
  });
  // Four odd threads failing in four rounds each make 16. Fewer would mean that a broken network
  // was accepted.
  EXPECT_EQ(failures.load(), THREADS / 2 * 4);
}

TEST(IntelNeuralNetWrapperConcurrency, ForwardOnOneNetworkGivesEachCallerItsOwnResult) {
  vyr::test::TemporaryFolder folder;
  vyr::test::PluginFolder plugins;
  const auto net = create(vyr::test::writeScaledMeanNetwork(folder.string(), "shared",
                                                            {1, 3, 16, 16}, {1.0f, 10.0f, 100.0f}));
  onThreads([&](int thread) {
    for (int round = 0; round < 20; ++round) {
      // Each thread stays in its own range, 0 to 6, 20 to 26 and so on, so a result taken from
      // another caller is off by at least 14, far beyond the tolerances.
      const float value = static_cast<float>(thread * 20 + round % 7);
      const cv::Mat image(16, 16, CV_32FC3, cv::Scalar(value, value, value));
      const auto outputs = net->forward(image, {"mean"}, boost::none);
      const auto means = outputs.at("mean")->flatten().front();
      // The tolerance grows with the channel's factor, because float rounding errors grow with the
      // value: the third mean reaches 14600.
      EXPECT_NEAR(means[0], value, 1e-3);
      EXPECT_NEAR(means[1], 10.0f * value, 1e-2);
      EXPECT_NEAR(means[2], 100.0f * value, 1e-1);
    }
  });
}

}  // namespace
