// Times annotate on a 6000 x 4000 photograph with a small network, split into its parts (the
// wrapper's cover resize, the window copy, the inference, the tag assignment), against the
// engine alone on the same network in the same run, and prints each part's share.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>
#include <boost/optional.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <vyr/algorithms/misc/ImageWrapper.hpp>
#include <vyr/algorithms/neural_net_interface/NeuralNet.hpp>
#include <vyr/algorithms/neural_net_interface/Types.hpp>
#include <vyr/algorithms/segmentation/RectangularImageRegion.hpp>
#include <vyr/algorithms/utility/TagAssignment.hpp>
#include <vyr/algorithms/utility/XmlAnnotationsParser.hpp>

#include "support/QualityNetworks.hpp"
#include "support/QualityTaggerHost.hpp"
#include "support/SampleImages.hpp"
#include "support/TemporaryFolder.hpp"
#include "vyr/algorithms/neural_net_interface/OpenVinoEngine.hpp"

namespace {

namespace engine = vyr::algorithms::neural_net_interface::implementation_wrapper::engine;
using vyr::algorithms::misc::ColorSpace;
using vyr::algorithms::misc::ImageWrapper;
using vyr::algorithms::misc::ResizeMethod;
using vyr::algorithms::misc::ResizeSource;

constexpr int NETWORK_WIDTH = 224;
constexpr int NETWORK_HEIGHT = 224;
// The cover resize of 6000 x 4000 for 224 x 224, and its centred window.
constexpr int RESIZED_WIDTH = 336;
// Covering 224 x 224 scales the photograph by 224 / 4000 = 0.056, so 6000 columns become 336; the
// surplus of 112 columns, split evenly, puts the window at 56. The figures are literals and must
// be worked out again when the network or photograph size changes.
constexpr int WINDOW_START = 56;

// Everything the measurements share, made once.
struct Fixture {
  // Declared first and so destroyed last: the network below comes from its factory.
  vyr::test::ConfiguredQualityTagger configured{NETWORK_WIDTH, NETWORK_HEIGHT};
  cv::Mat photograph;
  cv::Mat resized;
  cv::Mat window;
  std::shared_ptr<vyr::algorithms::neural_net_interface::NeuralNet> network;
  vyr::algorithms::tagging::AnnotationMap tags;
  vyr::test::TemporaryFolder engineFolder;
  // Members are destroyed in reverse order, so the compiled model goes before its core, and the
  // core before the folder that holds its plugin description.
  std::unique_ptr<engine::Core> core;
  std::unique_ptr<engine::CompiledModel> compiled;

  Fixture() {
    // A file that cannot be read gives an empty matrix here, and the resize below then throws.
    const cv::Mat source = cv::imread(vyr::test::samplePhotograph("building.jpg").string());
    cv::resize(source, photograph, cv::Size(6000, 4000), 0, 0, cv::INTER_CUBIC);
    ImageWrapper wrapper(photograph);
    resized = wrapper.getImage(NETWORK_WIDTH, NETWORK_HEIGHT, ResizeMethod::HIGH_QUALITY_COVER,
                               ResizeSource::FROM_CACHE, ColorSpace::BGR, true);
    // colRange is a view that keeps the 336-pixel row stride; the clone has rows of 224 pixels,
    // packed without gaps and independent of the resized image.
    window = resized.colRange(WINDOW_START, WINDOW_START + NETWORK_WIDTH).clone();
    network = configured.networks().factory().getNeuralNet(vyr::test::LANDSCAPE_NETWORK, false);
    tags = vyr::algorithms::utility::loadTagsFromXml(
        configured.networks().writeFile("bench-tags.xml", vyr::test::qualityTags()));
    prepareEngineAlone();
  }

  // The same network straight on the engine, with the input converted once beforehand.
  void prepareEngineAlone() {
    const auto files = vyr::test::writeChannelMeanNetwork(engineFolder.string(), "alone",
                                                          NETWORK_WIDTH, NETWORK_HEIGHT, 0, 1.0F);
    const auto description = (engineFolder.get() / "plugins.xml").string();
    const std::string location = engine::engineLibraryFolder() + "/libopenvino_intel_cpu_plugin.so";
    // The stream is a temporary, destroyed at the end of this statement, so the description is
    // flushed and closed before the core reads it.
    std::ofstream(description) << "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n"
                               << "<ie><plugins><plugin name=\"CPU\" location=\"" << location
                               << "\" /></plugins></ie>\n";
    core = std::make_unique<engine::Core>(description);
    auto model = core->readModel(files.description, files.weights);
    // Set before compile, since the compiled model takes its input and output form from here.
    // EngineAlone depends on it when it writes floats plane by plane and reads a float score.
    model->useFloatPlanarInputAndFloatOutputs();
    compiled = model->compile(*core, "CPU", engine::CpuSettings{});
  }

  // Gives a new wrapper on the shared photograph, with one region from (0, 0) of relative size 1 x
  // 1, the whole image. The timed loops call it too, so its cost is part of their results.
  std::unique_ptr<ImageWrapper> wrap() const {
    auto wrapper = std::make_unique<ImageWrapper>(photograph);
    wrapper->addImageRegion(std::make_shared<vyr::algorithms::segmentation::RectangularImageRegion>(
        vyr::test::ENTIRE_IMAGE_SEGMENTER, 0, wrapper->getNextGlobalIndex(),
        std::make_pair(0.0F, 0.0F), 1.0F, 1.0F));
    return wrapper;
  }
};

// Built on the first call and then shared. The benchmarks call it before their timing loop, so
// loading, upscaling and compiling stay out of the measured times.
Fixture& fixture() {
  static Fixture shared;
  return shared;
}

void Annotate(benchmark::State& state) {
  auto& shared = fixture();
  for (auto _ : state) {
    // A fresh wrapper each time, so the resize is never served from the cache.
    const auto wrapper = shared.wrap();
    benchmark::DoNotOptimize(shared.configured.tagger().annotate(*wrapper));
  }
}

// Asks for the same resize as the fixture did, again on a fresh wrapper so that the work is really
// done. Wrapping is timed here as in Annotate, so it cancels out when printShares subtracts one
// from the other.
void WrapperResize(benchmark::State& state) {
  auto& shared = fixture();
  for (auto _ : state) {
    const auto wrapper = shared.wrap();
    benchmark::DoNotOptimize(wrapper->getImage(NETWORK_WIDTH, NETWORK_HEIGHT,
                                               ResizeMethod::HIGH_QUALITY_COVER,
                                               ResizeSource::FROM_CACHE, ColorSpace::BGR, true));
  }
}

void WindowCopy(benchmark::State& state) {
  auto& shared = fixture();
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        shared.resized.colRange(WINDOW_START, WINDOW_START + NETWORK_WIDTH).clone());
  }
}

// The input is built once outside the loop from the ready window, which leaves the forward call
// alone in the measurement.
void Forward(benchmark::State& state) {
  auto& shared = fixture();
  const vyr::algorithms::neural_net_interface::InputData input(shared.window);
  for (auto _ : state) {
    benchmark::DoNotOptimize(shared.network->forward(input, {"score"}, boost::none));
  }
}

// The resize and the inference back to back, as annotate runs them but without the tagger's own
// steps: the engine's worker threads idle during each resize, as they do between annotations.
void ResizeThenForward(benchmark::State& state) {
  auto& shared = fixture();
  const vyr::algorithms::neural_net_interface::InputData input(shared.window);
  for (auto _ : state) {
    const auto wrapper = shared.wrap();
    benchmark::DoNotOptimize(wrapper->getImage(NETWORK_WIDTH, NETWORK_HEIGHT,
                                               ResizeMethod::HIGH_QUALITY_COVER,
                                               ResizeSource::FROM_CACHE, ColorSpace::BGR, true));
    // The input is the fixture's window and not the image just resized, so no window copy enters
    // this time.
    benchmark::DoNotOptimize(shared.network->forward(input, {"score"}, boost::none));
  }
}

// annotate and the bare resize-then-forward alternately, so that both meet the same load of a
// shared machine; the counters hold their mean times per iteration in milliseconds.
void AnnotateBesideResizeThenForward(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  auto& shared = fixture();
  const vyr::algorithms::neural_net_interface::InputData input(shared.window);
  Clock::duration annotating{};
  Clock::duration reference{};
  for (auto _ : state) {
    const auto annotated = shared.wrap();
    // The clock starts once the wrapper exists, so the first span holds the annotate call alone;
    // the second, from middle to end, holds wrapping, resize and inference.
    const auto start = Clock::now();
    benchmark::DoNotOptimize(shared.configured.tagger().annotate(*annotated));
    const auto middle = Clock::now();
    const auto resized = shared.wrap();
    benchmark::DoNotOptimize(resized->getImage(NETWORK_WIDTH, NETWORK_HEIGHT,
                                               ResizeMethod::HIGH_QUALITY_COVER,
                                               ResizeSource::FROM_CACHE, ColorSpace::BGR, true));
    benchmark::DoNotOptimize(shared.network->forward(input, {"score"}, boost::none));
    const auto end = Clock::now();
    annotating += middle - start;
    reference += end - middle;
  }
  const auto milliseconds = [](Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
  };
  // The sums cover the whole run, and kAvgIterations divides them by the iteration count: 600 ms
  // over 20 iterations is reported as 30.
  state.counters["annotate_ms"] =
      benchmark::Counter(milliseconds(annotating), benchmark::Counter::kAvgIterations);
  state.counters["reference_ms"] =
      benchmark::Counter(milliseconds(reference), benchmark::Counter::kAvgIterations);
}

void AssignTags(benchmark::State& state) {
  auto& shared = fixture();
  for (auto _ : state) {
    // A new vector per iteration keeps results from piling up across iterations.
    std::vector<vyr::algorithms::tagging::AnnotationResult> annotations;
    vyr::algorithms::utility::assignTags({{0u, 0.5F}}, shared.tags, annotations);
    benchmark::DoNotOptimize(annotations);
  }
}

// The baseline for Forward. Conversion to float and splitting into channels happen before the
// loop; creating the request, filling its input and inferring are timed.
void EngineAlone(benchmark::State& state) {
  auto& shared = fixture();
  cv::Mat converted;
  shared.window.convertTo(converted, CV_32F);
  std::vector<cv::Mat> planes;
  cv::split(converted, planes);
  for (auto _ : state) {
    auto request = shared.compiled->createInferRequest();
    float* input = request->inputData();
    for (const auto& plane : planes) {
      // std::copy returns the end of what it wrote, so the next channel follows directly: 224 x
      // 224 = 50176 floats per plane. Reading a plane as one run is valid because split allocates
      // it without row gaps.
      input = std::copy(plane.ptr<float>(), plane.ptr<float>() + plane.total(), input);
    }
    request->infer();
    benchmark::DoNotOptimize(request->outputData("score")[0]);
  }
}

// The function names become the keys that printShares looks up, so a renamed benchmark must be
// renamed there too. The common unit matters as well: times are recorded in it, printed as ms and
// compared with counters in milliseconds.
BENCHMARK(Annotate)->Unit(benchmark::kMillisecond);
BENCHMARK(WrapperResize)->Unit(benchmark::kMillisecond);
BENCHMARK(WindowCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(Forward)->Unit(benchmark::kMillisecond);
BENCHMARK(ResizeThenForward)->Unit(benchmark::kMillisecond);
BENCHMARK(AnnotateBesideResizeThenForward)->Unit(benchmark::kMillisecond);
BENCHMARK(AssignTags)->Unit(benchmark::kMillisecond);
BENCHMARK(EngineAlone)->Unit(benchmark::kMillisecond);

// Keeps the real time per iteration of every benchmark for the shares printed at the end.
class ShareReporter : public benchmark::ConsoleReporter {
 public:
  // Plain text: the output is read from logs as often as from terminals.
  ShareReporter() : ConsoleReporter(OO_Tabular) {}

  // Called by the library as results arrive; a later value replaces an earlier one under the same
  // name. Other aggregates, such as the mean and the deviation, are passed over.
  void ReportRuns(const std::vector<Run>& runs) override {
    // With repetitions the median stands for a benchmark; it is reported after the single runs.
    for (const auto& run : runs) {
      if (run.run_type == Run::RT_Iteration || run.aggregate_name == "median") {
        timePerIteration[run.run_name.function_name] = run.GetAdjustedRealTime();
        for (const auto& [name, counter] : run.counters) {
          // Counters share the map with the benchmark times, so a counter must not bear a
          // benchmark's name.
          timePerIteration[name] = counter.value;
        }
      }
    }
    // The base class prints the usual table; without this call the results would not appear on the
    // console.
    ConsoleReporter::ReportRuns(runs);
  }

  void printShares() const {
    // These names are checked first because at() throws for a missing key. reference_ms needs no
    // check, as the same benchmark sets it together with annotate_ms.
    for (const char* name : {"Annotate", "WrapperResize", "WindowCopy", "Forward",
                             "ResizeThenForward", "annotate_ms", "AssignTags", "EngineAlone"}) {
      if (timePerIteration.count(name) == 0) {
        return;  // a filtered run: no shares
      }
    }
    const double annotate = timePerIteration.at("Annotate");
    const auto share = [&](const char* name) {
      return 100.0 * timePerIteration.at(name) / annotate;
    };
    // With 40 ms for annotate, 30 for the resize and 8 for forward, 2 ms or 5 % remain. This
    // remainder includes the window copy and tag assignment, so the printed lines are not meant to
    // add up to 100. Noise between separate runs can make it negative.
    const double own =
        annotate - timePerIteration.at("WrapperResize") - timePerIteration.at("Forward");
    std::printf("\nShares of annotate (%.3f ms):\n", annotate);
    std::printf("  wrapper resize   %6.2f %%\n", share("WrapperResize"));
    std::printf("  window copy      %6.2f %%\n", share("WindowCopy"));
    std::printf("  forward          %6.2f %%\n", share("Forward"));
    std::printf("  tag assignment   %6.2f %%\n", share("AssignTags"));
    std::printf("  beyond resize and forward  %6.2f %%\n", 100.0 * own / annotate);
    std::printf("  beyond resize then forward in one loop  %6.2f %%\n",
                100.0 * (annotate - timePerIteration.at("ResizeThenForward")) / annotate);
    // Both times come from the same loop, so the base is annotate_ms and not the separate Annotate
    // result: 42 against 40 ms gives 4.76 %.
    std::printf("  beyond resize then forward, alternating  %6.2f %%\n",
                100.0 * (timePerIteration.at("annotate_ms") - timePerIteration.at("reference_ms")) /
                    timePerIteration.at("annotate_ms"));
    // A ratio of 1 means that the wrapped network costs no more than the bare engine; 1.05 means 5
    // % on top.
    std::printf("forward / engine alone: %.3f\n",
                timePerIteration.at("Forward") / timePerIteration.at("EngineAlone"));
  }

 private:
  std::map<std::string, double> timePerIteration;
};

}  // namespace

int main(int argc, char** argv) {
  // Takes the library's own flags, such as the filter and the repetitions, out of the arguments,
  // so it must come before the run.
  benchmark::Initialize(&argc, argv);
  ShareReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The shares need the recorded times, so they are printed after the run has finished.
  reporter.printShares();
  benchmark::Shutdown();
  return 0;
}
