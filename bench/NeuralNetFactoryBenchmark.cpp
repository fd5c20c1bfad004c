// makeNeuralNets creating 8 distinct convolutional networks on one worker and on as many
// workers as the machine has cores (at most 8), in the same run.

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include <benchmark/benchmark.h>
#include <vyr/algorithms/misc/NeuralNetFactory.hpp>

#include "support/BackendNetworks.hpp"
#include "support/TemporaryFolder.hpp"

using vyr::algorithms::misc::ColorSpace;
using vyr::algorithms::misc::NeuralNetFactory;
using vyr::algorithms::misc::NeuralNetworkParameters;
using vyr::algorithms::misc::ResizeMethod;
namespace nni = vyr::algorithms::neural_net_interface;

namespace {

constexpr int NETWORKS = 8;

struct Fixture {
  vyr::test::TemporaryFolder folder;
  std::map<std::string, NeuralNetworkParameters> parameters;
  std::vector<std::string> names;
  // Keeps the shared core alive, so that every round measures creation, not the core's start.
  std::shared_ptr<nni::NeuralNet> keeper;

  Fixture() {
    ::setenv("TMPDIR", folder.string().c_str(), 1);
    for (int index = 0; index < NETWORKS; ++index) {
      const std::string name = "stack" + std::to_string(index);
      const auto files = vyr::test::writeConvolutionStackNetwork(
          folder.string(), name, 224, 12 + static_cast<std::size_t>(index), 32);
      parameters.emplace(
          name, NeuralNetworkParameters(nni::InferenceEngine::INTEL, files.description,
                                        files.weights, ResizeMethod::PLAIN, ColorSpace::BGR));
      names.push_back(name);
    }
    NeuralNetFactory factory;
    factory.setParameterMap(parameters);
    keeper = factory.makeNeuralNetInternal(names.front(), "");
  }
};

Fixture& fixture() {
  static Fixture instance;
  return instance;
}

double createAll(std::uint32_t threads) {
  NeuralNetFactory factory;
  factory.setParameterMap(fixture().parameters);
  const auto start = std::chrono::steady_clock::now();
  factory.makeNeuralNets(fixture().names, threads, "");
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::uint32_t coreThreads() { return std::clamp(std::thread::hardware_concurrency(), 1u, 8u); }

void BM_MakeNeuralNets(benchmark::State& state) {
  const auto threads = static_cast<std::uint32_t>(state.range(0));
  for (auto _ : state) {
    state.SetIterationTime(createAll(threads));
  }
  state.counters["threads"] = threads;
}
// 1, 2, 4 and the core count, to show where the speed-up levels off.
void workerCounts(benchmark::internal::Benchmark* benchmark) {
  for (std::uint32_t threads = 1; threads < coreThreads(); threads *= 2) {
    benchmark->Arg(threads);
  }
  benchmark->Arg(coreThreads());
}

BENCHMARK(BM_MakeNeuralNets)
    ->Apply(workerCounts)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// One worker and many in turns, reporting how many times faster the many are.
void BM_SpeedUp(benchmark::State& state) {
  double single = 0, many = 0;
  for (auto _ : state) {
    single += createAll(1);
    many += createAll(coreThreads());
  }
  state.counters["speed-up"] = single / many;
  state.counters["threads"] = coreThreads();
}
BENCHMARK(BM_SpeedUp)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
