/*
 * Runs eight threads at the same time, each with its own request on one compiled network, and
 * checks that no thread sees another's input or result. The network is compiled once; each thread
 * then creates, fills and runs a request and stores its score in its own slot of a shared vector.
 * The scores are compared only after the joins.
 */
#include "vyr/algorithms/neural_net_interface/OpenVinoEngine.hpp"

#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "support/TemporaryFolder.hpp"
#include "support/TestNetworks.hpp"

namespace engine = vyr::algorithms::neural_net_interface::implementation_wrapper::engine;

namespace {

TEST(OpenVinoEngineConcurrency, RequestsOnOneCompiledNetworkRunAtOnce) {
  vyr::test::TemporaryFolder folder;
  const auto files = vyr::test::writeWeightedChannelMeanNetwork(folder.string(), "weighted", 8,
                                                                {1.0f, 0.0f, 0.0f});
  const auto description = folder.get() / "plugins.xml";
  std::ofstream(description) << "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n"
                             << "<ie><plugins><plugin name=\"CPU\" location=\""
                             << (std::filesystem::path(engine::engineLibraryFolder()) /
                                 "libopenvino_intel_cpu_plugin.so")
                                    .string()
                             << "\" /></plugins></ie>\n";
  engine::Core core(description.string());
  auto model = core.readModel(files.description, files.weights);
  model->useFloatPlanarInputAndFloatOutputs();
  const auto compiled = model->compile(core, "CPU", engine::CpuSettings{});

  constexpr int threadCount = 8;
  std::vector<float> results(threadCount);
  std::vector<std::thread> threads;
  for (int thread = 0; thread < threadCount; ++thread) {
    // The index is captured by value because the loop goes on changing it; the rest is shared by
    // reference and outlives the joins.
    threads.emplace_back([&, thread] {
      auto request = compiled->createInferRequest();
      float* input = request->inputData();
      // With weights 1, 0, 0 the score is the mean of the first 8 x 8 plane, so an input filled
      // with 5 must score 5.
      std::fill(input, input + 3 * 64, static_cast<float>(thread));
      request->infer();
      results[thread] = request->outputData("score")[0];
    });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  for (int thread = 0; thread < threadCount; ++thread) {
    EXPECT_FLOAT_EQ(results[thread], static_cast<float>(thread));
  }
}

}  // namespace
