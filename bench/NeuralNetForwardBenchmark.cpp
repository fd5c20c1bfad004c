// forward on a 1 x 3 x 224 x 224 convolutional network against the engine alone on a twin of
// its compiled network, and the input fill against a plain memory write of the same size.
//
// The twin is read from the same files through the same shared core and compiled with the same
// steps and load configuration, so the two differ only in what forward adds: its own infer
// request per call, the planar input fill and the output copy.

#include <chrono>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>

#include "support/BackendNetworks.hpp"
#include "support/TemporaryFolder.hpp"
#include "vyr/algorithms/neural_net_interface/IntelNeuralNetWrapper.hpp"
#include "vyr/algorithms/neural_net_interface/PlanarInput.hpp"

namespace nni = vyr::algorithms::neural_net_interface;
namespace wrapper = nni::implementation_wrapper;
namespace engine = wrapper::engine;

namespace {

constexpr std::size_t SIZE = 224;
const nni::ThreadConfiguration THREADS(nni::IntelThreadConfigurationType::THREADS, 4, false);

struct Fixture {
  vyr::test::TemporaryFolder folder;
  vyr::test::IrFiles files =
      vyr::test::writeConvolutionStackNetwork(folder.string(), "stack", SIZE, 4, 16);
  wrapper::IntelNeuralNetWrapper network{"", files.description, files.weights, "stack",
                                         {}, nni::Shape(),      THREADS};
  std::unique_ptr<engine::CompiledModel> twin = compileTwin();
  cv::Mat image = randomImage();

  std::unique_ptr<engine::CompiledModel> compileTwin() const {
    const auto& core = wrapper::IntelNeuralNetWrapper::getInferenceEngineCore(false, "");
    auto model = core->readModel(files.description, files.weights);
    model->useFloatPlanarInputAndFloatOutputs();
    return model->compile(
        *core, "CPU",
        wrapper::cpuSettings(nni::IntelDevice::CPU, THREADS, nni::InferencePrecision::F32));
  }

  static cv::Mat randomImage() {
    cv::Mat image(SIZE, SIZE, CV_8UC3);
    cv::randu(image, 0, 256);
    return image;
  }
};

Fixture& fixture() {
  static Fixture instance;
  return instance;
}

void BM_EngineAlone(benchmark::State& state) {
  auto request = fixture().twin->createInferRequest();
  wrapper::writeImageAsPlanes(fixture().image, request->inputData());
  for (auto _ : state) {
    request->infer();
    benchmark::DoNotOptimize(request->outputData("features"));
  }
}
BENCHMARK(BM_EngineAlone)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_Forward(benchmark::State& state) {
  const nni::InputData data(fixture().image);
  for (auto _ : state) {
    benchmark::DoNotOptimize(fixture().network.forward(data, {"features"}, boost::none));
  }
}
BENCHMARK(BM_Forward)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Both in turns within one run, so that drift of the shared machine hits both alike; reports
// the ratio of forward's time to the engine's.
void BM_ForwardOverEngine(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  auto request = fixture().twin->createInferRequest();
  wrapper::writeImageAsPlanes(fixture().image, request->inputData());
  const nni::InputData data(fixture().image);
  Clock::duration engineTime{}, forwardTime{};
  for (auto _ : state) {
    const auto start = Clock::now();
    request->infer();
    const auto middle = Clock::now();
    benchmark::DoNotOptimize(fixture().network.forward(data, {"features"}, boost::none));
    const auto end = Clock::now();
    engineTime += middle - start;
    forwardTime += end - middle;
  }
  state.counters["forward/engine"] =
      std::chrono::duration<double>(forwardTime) / std::chrono::duration<double>(engineTime);
  state.counters["engine_ms"] =
      benchmark::Counter(std::chrono::duration<double, std::milli>(engineTime).count(),
                         benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ForwardOverEngine)->Unit(benchmark::kMillisecond)->MinTime(4.0);

// The input fill of one 8-bit 224 x 224 x 3 image, in bytes of float written per second.
void BM_InputFill(benchmark::State& state) {
  std::vector<float> planes(3 * SIZE * SIZE);
  for (auto _ : state) {
    wrapper::writeImageAsPlanes(fixture().image, planes.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(
      static_cast<std::int64_t>(state.iterations() * planes.size() * sizeof(float)));
}
BENCHMARK(BM_InputFill)->MinTime(1.0);

// The memory reference: copying as many bytes of float as the fill writes.
void BM_FloatCopyReference(benchmark::State& state) {
  std::vector<float> source(3 * SIZE * SIZE, 1.0f);
  std::vector<float> planes(source.size());
  for (auto _ : state) {
    std::memcpy(planes.data(), source.data(), planes.size() * sizeof(float));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(
      static_cast<std::int64_t>(state.iterations() * planes.size() * sizeof(float)));
}
BENCHMARK(BM_FloatCopyReference)->MinTime(1.0);

// The engine alone with a new infer request per inference, as forward makes one per call: what
// the request itself costs, apart from the fill and the output copy.
void BM_EngineWithNewRequests(benchmark::State& state) {
  std::vector<float> input(3 * SIZE * SIZE);
  wrapper::writeImageAsPlanes(fixture().image, input.data());
  for (auto _ : state) {
    auto request = fixture().twin->createInferRequest();
    std::memcpy(request->inputData(), input.data(), input.size() * sizeof(float));
    request->infer();
    benchmark::DoNotOptimize(request->outputData("features"));
  }
}
BENCHMARK(BM_EngineWithNewRequests)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
