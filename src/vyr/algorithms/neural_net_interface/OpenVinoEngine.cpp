#include "vyr/algorithms/neural_net_interface/OpenVinoEngine.hpp"

#include <dlfcn.h>
#include <malloc.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <optional>
#include <unordered_set>
#include <utility>

#include <openvino/openvino.hpp>
#include <openvino/runtime/intel_cpu/properties.hpp>

namespace vyr::algorithms::neural_net_interface::implementation_wrapper::engine {

namespace {

// Runs `body` and turns whatever it throws into EngineError, so that no engine exception type
// leaves this unit.
template <class Body>
auto guarded(Body&& body) -> decltype(body()) {
  try {
    // Returning the call also suits bodies that yield nothing, as in infer() and addOutput().
    return body();
  } catch (const EngineError&) {
    // EngineError is itself a std::exception, so this clause must come first: errors raised in
    // this unit pass through as they are instead of being rebuilt below.
    throw;
  } catch (const std::exception& error) {
    throw EngineError(error.what());
  }
}

// The name of a port as the 2021.3 engine named it: after the operation that produces it, with
// the output index appended when that is not the first output.
std::string producerName(const ov::Output<const ov::Node>& producer) {
  std::string name = producer.get_node()->get_friendly_name();
  // For an operation "split", output 0 is named "split" and output 1 "split.1".
  if (producer.get_index() != 0) {
    name += "." + std::to_string(producer.get_index());
  }
  return name;
}

std::string inputPortName(const ov::Output<const ov::Node>& input) { return producerName(input); }

// A model's output port belongs to its Result; the name comes from what feeds the Result.
std::string outputPortName(const ov::Output<const ov::Node>& output) {
  // A Result has exactly one input, so input 0 is the output that feeds it.
  return producerName(output.get_node()->input_value(0));
}

// A port can be asked for by its producer's name or by any of its tensor names. Lookups built on
// this take the first port that matches.
bool portAnswersTo(const ov::Output<const ov::Node>& port, const std::string& portName,
                   const std::string& requested) {
  return portName == requested || port.get_names().count(requested) != 0;
}

std::vector<std::string> sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

Dimensions toDimensions(const ov::Shape& shape) { return Dimensions(shape.begin(), shape.end()); }

// The one place that pairs the two precision types; inferencePrecision() searches it backwards. A
// value outside the enumeration falls past the switch to the throw.
ov::element::Type elementTypeOf(InferencePrecision precision) {
  switch (precision) {
    case InferencePrecision::F32:
      return ov::element::f32;
    case InferencePrecision::BF16:
      return ov::element::bf16;
  }
  throw EngineError("unknown inference precision " +
                    std::to_string(static_cast<std::uint32_t>(precision)));
}

// Everything that moves the numbers is pinned, so that a network scores the same on every CPU:
// the precision (the CPU plug-in picks bfloat16 on CPUs that have it), accuracy over speed when
// computing in float32 (the mode the model builder calibrates in), and denormals kept.
ov::AnyMap cpuProperties(const std::optional<CpuSettings>& settings) {
  if (!settings) {
    // An empty map leaves every choice to the plug-in, and keeps CPU-only properties away from
    // other devices.
    return {};
  }
  const bool exact = settings->precision == InferencePrecision::F32;
  ov::AnyMap properties{ov::hint::inference_precision(elementTypeOf(settings->precision)),
                        ov::hint::execution_mode(exact ? ov::hint::ExecutionMode::ACCURACY
                                                       : ov::hint::ExecutionMode::PERFORMANCE),
                        ov::intel_cpu::denormals_optimization(false)};
  if (settings->load) {
    const CpuSettings::Load& load = *settings->load;
    // The engine wants the total number of threads, not the number per stream: 4 streams of 2
    // threads pass 4 and 8. The product is taken in 32 unsigned bits and must still fit an int.
    properties.insert(
        {ov::num_streams(static_cast<int>(load.streams)),
         ov::inference_num_threads(static_cast<int>(load.streams * load.threadsPerStream)),
         ov::hint::enable_cpu_pinning(load.pinned)});
  }
  // Without a folder the property is left out altogether, so no cache is asked for.
  if (!settings->cacheFolder.empty()) {
    properties.insert(ov::cache_dir(settings->cacheFolder));
  }
  return properties;
}

// A cache is only a shortcut: a folder that cannot be created or written, or an entry the
// engine cannot take back, must not stop a compilation that would succeed without it.
ov::CompiledModel compileWithOrWithoutCache(ov::Core& core, const std::shared_ptr<ov::Model>& model,
                                            const std::string& device,
                                            const std::optional<CpuSettings>& settings) {
  // With no cache in play there is nothing to retry without, so a failure goes straight to the
  // caller.
  if (!settings || settings->cacheFolder.empty()) {
    return core.compile_model(model, device, cpuProperties(settings));
  }
  try {
    return core.compile_model(model, device, cpuProperties(settings));
  } catch (const std::exception&) {
    // The second attempt differs only in the cache folder. If the cache was not the cause, the
    // compilation fails again and that second exception is the one the caller sees.
    CpuSettings uncached = *settings;
    uncached.cacheFolder.clear();
    return core.compile_model(model, device, cpuProperties(uncached));
  }
}

}  // namespace

// Built from the same cpuProperties() that a compilation uses, so the report follows any change
// made there. With 2 streams of 3 threads, the thread count appears as "6".
std::map<std::string, std::string> compileProperties(const std::optional<CpuSettings>& settings) {
  return guarded([&] {
    std::map<std::string, std::string> properties;
    for (const auto& [name, value] : cpuProperties(settings)) {
      properties.emplace(name, value.as<std::string>());
    }
    return properties;
  });
}

// ---- The state behind each handle

struct Core::State {
  ov::Core core;
};

struct Model::State {
  std::shared_ptr<ov::Model> model;

  std::size_t inputIndex(const std::string& name) const {
    // The cast selects the const overload of inputs(), whose ports have the type the naming
    // helpers take.
    const auto inputs = std::const_pointer_cast<const ov::Model>(model)->inputs();
    for (std::size_t index = 0; index < inputs.size(); ++index) {
      if (portAnswersTo(inputs[index], inputPortName(inputs[index]), name)) {
        return index;
      }
    }
    throw EngineError("no input named '" + name + "'");
  }

  // Gives the position in the model's own order, which is what model->output() expects. It is not
  // the position in outputNames(), which is sorted.
  std::size_t outputIndex(const std::string& name) const {
    const auto outputs = std::const_pointer_cast<const ov::Model>(model)->outputs();
    for (std::size_t index = 0; index < outputs.size(); ++index) {
      if (portAnswersTo(outputs[index], outputPortName(outputs[index]), name)) {
        return index;
      }
    }
    throw EngineError("no output named '" + name + "'");
  }
};

// A port of the model as it was compiled: its name, the tensor names it also answers to, its
// dimensions when they are fixed.
struct PortSnapshot {
  std::string name;
  std::unordered_set<std::string> tensorNames;
  // Empty as soon as one dimension is left open.
  std::optional<Dimensions> dimensions;

  const Dimensions& fixedDimensions() const {
    if (!dimensions) {
      throw EngineError("the dimensions of '" + name + "' are not fixed");
    }
    return *dimensions;
  }

  bool answersTo(const std::string& requested) const {
    return name == requested || tensorNames.count(requested) != 0;
  }
};

template <class Port>
std::vector<PortSnapshot> snapshotsOf(const std::vector<Port>& ports,
                                      std::string (*nameOf)(const ov::Output<const ov::Node>&)) {
  std::vector<PortSnapshot> snapshots;
  for (const auto& port : ports) {
    // to_shape() throws on a shape with open dimensions, so it is called only once is_static()
    // holds.
    const ov::PartialShape& shape = port.get_partial_shape();
    snapshots.push_back(
        {nameOf(port), port.get_names(),
         shape.is_static() ? std::optional(toDimensions(shape.to_shape())) : std::nullopt});
  }
  return snapshots;
}

// The index returned is a position in the engine's order and doubles as a tensor index, so the
// snapshots must never be reordered.
std::size_t indexAnsweringTo(const std::vector<PortSnapshot>& ports, const std::string& name,
                             const char* kind) {
  for (std::size_t index = 0; index < ports.size(); ++index) {
    if (ports[index].answersTo(name)) {
      return index;
    }
  }
  throw EngineError(std::string("no ") + kind + " named '" + name + "'");
}

std::vector<std::string> sortedNamesOf(const std::vector<PortSnapshot>& ports) {
  // Sorts a copy of the names; the snapshots themselves keep the engine's order.
  std::vector<std::string> names;
  for (const PortSnapshot& port : ports) {
    names.push_back(port.name);
  }
  return sorted(std::move(names));
}

struct CompiledModel::State {
  ov::CompiledModel compiled;
  // The model's ports in its input and output order, kept so that the model itself need not be:
  // it holds its weights and its graph for nothing once compiled.
  std::vector<PortSnapshot> inputs;
  std::vector<PortSnapshot> outputs;

  std::size_t outputIndex(const std::string& name) const {
    return indexAnsweringTo(outputs, name, "output");
  }
};

struct InferRequest::State {
  ov::InferRequest request;
  // Not owned: the CompiledModel must outlive its requests. The address is stable because the
  // State sits on the heap and a CompiledModel can be neither copied nor moved.
  // IntelNeuralNetWrapper declares its idle requests after the network, so they are destroyed
  // first.
  const CompiledModel::State* compiled;

  std::size_t outputIndex(const std::string& name) const { return compiled->outputIndex(name); }
};

std::string engineLibraryFolder() {
  return guarded([] {
    Dl_info info{};
    // Any function defined in libopenvino.so tells where the engine's library was loaded from.
    if (dladdr(reinterpret_cast<void*>(&ov::get_openvino_version), &info) == 0 ||
        info.dli_fname == nullptr) {
      throw EngineError("cannot locate the engine library");
    }
    // canonical() follows symbolic links, so the folder is that of the real file, not of a link to
    // it. It throws when the path does not exist.
    return std::filesystem::canonical(info.dli_fname).parent_path().string();
  });
}

std::vector<std::string> availableDevices() {
  // Uses a temporary core of its own, independent of any Core made from a description file.
  return guarded([] { return ov::Core().get_available_devices(); });
}

// ---- Core

// The engine would otherwise map each weights file and read the network's constants from the
// mapping for as long as the network lives: a file rewritten in place (a builder writing its
// next network) then changes a network already read, and a file cut short kills the process
// with SIGBUS. Reading the weights into memory makes a network own what it read. Sanitized runs
// of the command-line program also crashed now and then as the engine released its networks or
// the process ended, on memory no longer mapped; with the weights read, none has since.
//
// The engine trims the C library's heap (malloc_trim) as each compiled network is released,
// from whichever thread releases it. Where the C library's allocator has never run before (a
// program whose allocator a sanitizer replaces), the first calls set it up, and the C library
// marks it set up before it is: a second thread releasing a network at that moment walked its
// empty bins and crashed. Its first trim is made here, once, before any network exists.
Core::Core(const std::string& pluginDescriptionFile)
    : state(guarded([&] {
        static std::once_flag heapReady;
        std::call_once(heapReady, [] { malloc_trim(0); });
        auto core = std::make_unique<State>(State{ov::Core(pluginDescriptionFile)});
        core->core.set_property(ov::enable_mmap(false));
        return core;
      })) {}

// The destructors are defined here, not in the header, because unique_ptr can only delete a State
// whose full definition is visible.
Core::~Core() = default;

std::unique_ptr<Model> Core::readModel(const std::string& descriptionFile,
                                       const std::string& weightsFile) const {
  return guarded([&] {
    auto model = std::make_unique<Model::State>();
    model->model = state->core.read_model(descriptionFile, weightsFile);
    // Model's constructor is private; Core may call it as a friend, but make_unique could not.
    return std::unique_ptr<Model>(new Model(std::move(model)));
  });
}

// ---- Model

Model::Model(std::unique_ptr<State> state) : state(std::move(state)) {}

Model::~Model() = default;

std::vector<std::string> Model::inputNames() const {
  return guarded([&] {
    std::vector<std::string> names;
    for (const auto& port : std::const_pointer_cast<const ov::Model>(state->model)->inputs()) {
      names.push_back(inputPortName(port));
    }
    return sorted(std::move(names));
  });
}

std::vector<std::string> Model::outputNames() const {
  return guarded([&] {
    std::vector<std::string> names;
    for (const auto& port : std::const_pointer_cast<const ov::Model>(state->model)->outputs()) {
      names.push_back(outputPortName(port));
    }
    return sorted(std::move(names));
  });
}

// Answers false for an unknown name, where outputDimensions() throws.
bool Model::hasOutput(const std::string& name) const {
  return guarded([&] {
    const auto outputs = std::const_pointer_cast<const ov::Model>(state->model)->outputs();
    return std::any_of(outputs.begin(), outputs.end(), [&](const auto& port) {
      return portAnswersTo(port, outputPortName(port), name);
    });
  });
}

Dimensions Model::inputDimensions(const std::string& name) const {
  // get_shape() throws when a dimension is open, so such an input ends in EngineError until
  // reshapeInput() fixes its size.
  return guarded(
      [&] { return toDimensions(state->model->input(state->inputIndex(name)).get_shape()); });
}

Dimensions Model::outputDimensions(const std::string& name) const {
  return guarded(
      [&] { return toDimensions(state->model->output(state->outputIndex(name)).get_shape()); });
}

// `port` counts the operation's outputs from 0. Call this before
// useFloatPlanarInputAndFloatOutputs(), which converts only the outputs present when it runs.
void Model::addOutput(const std::string& layerName, std::size_t port) {
  guarded([&] { state->model->add_output(layerName, port); });
}

void Model::reshapeInput(const std::string& inputName, const Dimensions& dimensions) {
  guarded([&] {
    std::vector<ov::Dimension> partial(dimensions.begin(), dimensions.end());
    // The map names one input only; any others keep their shapes. The engine recomputes the shapes
    // that depend on it, so output dimensions read earlier may no longer hold.
    state->model->reshape(std::map<std::size_t, ov::PartialShape>{
        {state->inputIndex(inputName), ov::PartialShape(partial)}});
  });
}

// inputData() and outputData() rely on this step: they ask their tensors for floats, and the
// engine throws if a tensor holds another element type.
void Model::useFloatPlanarInputAndFloatOutputs() {
  guarded([&] {
    ov::preprocess::PrePostProcessor processor(state->model);
    for (std::size_t index = 0; index < state->model->inputs().size(); ++index) {
      auto& tensor = processor.input(index).tensor().set_element_type(ov::element::f32);
      // NCHW names four dimensions; a (batch, channels) input is dense in that order already,
      // and the engine refuses a four-letter layout for it.
      if (state->model->input(index).get_partial_shape().rank() == 4) {
        tensor.set_layout("NCHW");
      }
    }
    for (std::size_t index = 0; index < state->model->outputs().size(); ++index) {
      processor.output(index).tensor().set_element_type(ov::element::f32);
    }
    // The settings above are only recorded until build() works them into the model.
    state->model = processor.build();
  });
}

std::unique_ptr<CompiledModel> Model::compile(const Core& core, const std::string& device,
                                              const std::optional<CpuSettings>& cpuSettings) const {
  return guarded([&] {
    auto compiled = std::make_unique<CompiledModel::State>();
    compiled->compiled =
        compileWithOrWithoutCache(core.state->core, state->model, device, cpuSettings);
    const auto model = std::const_pointer_cast<const ov::Model>(state->model);
    // Taken from the very model just compiled, after any reshaping and added outputs, so that
    // position i here is tensor i of a request.
    compiled->inputs = snapshotsOf(model->inputs(), inputPortName);
    compiled->outputs = snapshotsOf(model->outputs(), outputPortName);
    return std::unique_ptr<CompiledModel>(new CompiledModel(std::move(compiled)));
  });
}

// ---- CompiledModel

CompiledModel::CompiledModel(std::unique_ptr<State> state) : state(std::move(state)) {}

CompiledModel::~CompiledModel() = default;

std::vector<std::string> CompiledModel::inputNames() const { return sortedNamesOf(state->inputs); }

std::vector<std::string> CompiledModel::outputNames() const {
  return sortedNamesOf(state->outputs);
}

bool CompiledModel::hasOutput(const std::string& name) const {
  return std::any_of(state->outputs.begin(), state->outputs.end(),
                     [&](const PortSnapshot& port) { return port.answersTo(name); });
}

Dimensions CompiledModel::inputDimensions(const std::string& name) const {
  return guarded([&] {
    // Returned by value, so the caller's copy does not depend on the snapshot.
    return state->inputs[indexAnsweringTo(state->inputs, name, "input")].fixedDimensions();
  });
}

Dimensions CompiledModel::outputDimensions(const std::string& name) const {
  return guarded([&] { return state->outputs[state->outputIndex(name)].fixedDimensions(); });
}

std::unique_ptr<InferRequest> CompiledModel::createInferRequest() const {
  return guarded([&] {
    auto request = std::make_unique<InferRequest::State>(
        InferRequest::State{state->compiled.create_infer_request(), state.get()});
    return std::unique_ptr<InferRequest>(new InferRequest(std::move(request)));
  });
}

std::uint32_t CompiledModel::numberOfStreams() const {
  return guarded([&] {
    // The engine reports streams as a small wrapper type whose num member holds the count.
    return static_cast<std::uint32_t>(state->compiled.get_property(ov::num_streams).num);
  });
}

std::int32_t CompiledModel::numberOfThreads() const {
  return guarded([&] { return state->compiled.get_property(ov::inference_num_threads); });
}

bool CompiledModel::cpuPinning() const {
  return guarded([&] { return state->compiled.get_property(ov::hint::enable_cpu_pinning); });
}

InferencePrecision CompiledModel::inferencePrecision() const {
  return guarded([&] {
    const ov::element::Type type = state->compiled.get_property(ov::hint::inference_precision);
    // Tries each known precision in turn; a network reported in any other type ends in the error
    // below. A precision added to elementTypeOf() must be added to this list too.
    for (const InferencePrecision precision : {InferencePrecision::F32, InferencePrecision::BF16}) {
      if (elementTypeOf(precision) == type) {
        return precision;
      }
    }
    throw EngineError("the compiled network computes in " + type.get_type_name());
  });
}

bool CompiledModel::favoursAccuracy() const {
  return guarded([&] {
    // Given the choice in cpuProperties(), true is expected for F32 settings and false for BF16.
    return state->compiled.get_property(ov::hint::execution_mode) ==
           ov::hint::ExecutionMode::ACCURACY;
  });
}

bool CompiledModel::keepsDenormals() const {
  return guarded(
      [&] { return !state->compiled.get_property(ov::intel_cpu::denormals_optimization); });
}

// ---- InferRequest

InferRequest::InferRequest(std::unique_ptr<State> state) : state(std::move(state)) {}

InferRequest::~InferRequest() = default;

Dimensions InferRequest::inputDimensions() const {
  // Asking for the input tensor without an index works only for a network with a single input;
  // with several the engine throws.
  return guarded([&] { return toDimensions(state->request.get_input_tensor().get_shape()); });
}

// Points into the request's own tensor: fill it before infer(), and do not use it after the
// request is gone.
float* InferRequest::inputData() {
  return guarded([&] { return state->request.get_input_tensor().data<float>(); });
}

// Blocks until the inference has finished; the outputs are ready to read when it returns.
void InferRequest::infer() {
  guarded([&] { state->request.infer(); });
}

Dimensions InferRequest::outputDimensions(const std::string& name) const {
  return guarded([&] {
    // Read from the request's tensor rather than the snapshot, so an output without fixed
    // dimensions reports the size the last inference gave it.
    return toDimensions(state->request.get_output_tensor(state->outputIndex(name)).get_shape());
  });
}

const float* InferRequest::outputData(const std::string& name) const {
  return guarded([&] {
    // The local tensor is only a handle on memory the request holds, so the pointer stays valid
    // after it goes out of scope. The next infer() on this request may overwrite the values: copy
    // them before the request is reused.
    const ov::Tensor tensor = state->request.get_output_tensor(state->outputIndex(name));
    return tensor.data<const float>();
  });
}

}  // namespace vyr::algorithms::neural_net_interface::implementation_wrapper::engine
