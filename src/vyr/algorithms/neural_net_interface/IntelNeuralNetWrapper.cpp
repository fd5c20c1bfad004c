#include "vyr/algorithms/neural_net_interface/IntelNeuralNetWrapper.hpp"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <utility>

#include <boost/filesystem/operations.hpp>
#include <opencv2/core.hpp>

#include "vyr/algorithms/neural_net_interface/PlanarInput.hpp"
#include "vyr/algorithms/neural_net_interface/PluginDescriptionFile.hpp"

#include "vyr/error_handling/UnitErrors.hpp"

namespace vyr::algorithms::neural_net_interface::implementation_wrapper {

namespace {

constexpr error_handling::UnitErrors WRAPPER_ERRORS{"IntelNeuralNetWrapper: "};

constexpr error_handling::UnitErrors ERRORS{"neural_net_interface: intel: "};

// Converts an engine dimension vector (N, C, H, W) or (N, C) to (batch, width, height, channels).
Shape _sizeVector2Shape(const std::vector<std::size_t>& dims) {
  const auto cut = [](std::size_t value) { return static_cast<std::uint32_t>(value); };
  if (dims.size() == 4) {
    return Shape(cut(dims[0]), cut(dims[3]), cut(dims[2]), cut(dims[1]));
  }
  if (dims.size() == 2) {
    return Shape(cut(dims[0]), 1, 1, cut(dims[1]));
  }
  throw ERRORS.runtimeError("unexpected intel tensor dimension: " + std::to_string(dims.size()));
}

// Argument errors reach the caller as they are; every other failure is reported as this
// class's own, with the cause's message.
template <class Body>
auto guarded(Body&& body) -> decltype(body()) {
  try {
    return body();
  } catch (const std::invalid_argument&) {
    throw;
  } catch (const std::exception& error) {
    throw WRAPPER_ERRORS.runtimeError(error.what());
  }
}

void requireExisting(const std::string& file, const char* role) {
  if (!boost::filesystem::exists(boost::filesystem::status(file))) {
    throw ERRORS.invalidArgument(std::string("") + role + " file not found: " + file);
  }
}

std::string deviceName(IntelDevice device) {
  switch (device) {
    case IntelDevice::CPU:
      return "CPU";
    case IntelDevice::GPU:
      return "GPU";
    case IntelDevice::HETERO_GPU_CPU:
      return "HETERO:GPU,CPU";
    case IntelDevice::MYRIAD:
      return "MYRIAD";
  }
  throw WRAPPER_ERRORS.invalidArgument("unknown IntelDevice: " +
                                       std::to_string(static_cast<std::uint32_t>(device)));
}

// The shared core, the plug-in location it was created with, and the mutex that guards their
// creation, look-up and release.
struct SharedCore {
  std::mutex mutex;
  std::shared_ptr<engine::Core> core;
  std::string pluginLocation;
};

SharedCore& sharedCore() {
  static SharedCore shared;
  return shared;
}

// Copies an output buffer of `shape` into newly allocated planes, walking it in its own order.
std::shared_ptr<Tensor> tensorOf(const float* values, const Shape& shape) {
  const int rows = static_cast<int>(shape.getHeight());
  const int cols = static_cast<int>(shape.getWidth());
  const std::size_t planeSize = static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols);
  std::vector<std::vector<cv::Mat>> items(shape.getBatchSize());
  for (auto& item : items) {
    item.reserve(shape.getChannels());
    for (std::uint32_t channel = 0; channel < shape.getChannels(); ++channel) {
      cv::Mat plane(rows, cols, CV_32F);
      std::memcpy(plane.ptr<float>(), values, planeSize * sizeof(float));
      values += planeSize;
      item.push_back(std::move(plane));
    }
  }
  return std::make_shared<Tensor>(items);
}

std::string shapeText(const Shape& shape) {
  std::ostringstream text;
  text << shape;
  return text.str();
}

void addMissingOutputs(engine::Model& network, const std::vector<std::string>& outputLayers) {
  // The outputs are taken once, before the first addition.
  const std::vector<std::string> existing = network.outputNames();
  for (const std::string& layer : outputLayers) {
    if (std::find(existing.begin(), existing.end(), layer) == existing.end()) {
      network.addOutput(layer, 0);
    }
  }
}

// A network read from its files and ready to be compiled: `outputLayers` added to its outputs,
// its one input given `inputShape` (an empty shape keeps the files' size), its tensors 32-bit
// float, the input planar. Reshaping runs the engine's shape inference, so a network that cannot
// take the input fails here, before any compilation.
struct PreparedModel {
  std::unique_ptr<engine::Model> model;
  std::string inputName;
};

PreparedModel prepareModel(const engine::Core& core, const std::string& descriptionFile,
                           const std::string& weightsFile,
                           const std::vector<std::string>& outputLayers, const Shape& inputShape) {
  PreparedModel prepared{core.readModel(descriptionFile, weightsFile), {}};
  engine::Model& network = *prepared.model;
  const std::vector<std::string> inputs = network.inputNames();
  if (inputs.size() != 1) {
    throw ERRORS.invalidArgument("bad number of input layers in network. expected 1.");
  }
  prepared.inputName = inputs.front();
  if (!outputLayers.empty()) {
    addMissingOutputs(network, outputLayers);
  }
  if (!inputShape.empty()) {
    network.reshapeInput(prepared.inputName, {inputShape.getBatchSize(), inputShape.getChannels(),
                                              inputShape.getHeight(), inputShape.getWidth()});
  }
  network.useFloatPlanarInputAndFloatOutputs();
  return prepared;
}

// A claim on the shared core for the length of one call.
class CoreClaim {
 public:
  CoreClaim() { IntelNeuralNetWrapper::incrementOrDecrementInstanceCounter(true); }
  ~CoreClaim() { IntelNeuralNetWrapper::incrementOrDecrementInstanceCounter(false); }
  CoreClaim(const CoreClaim&) = delete;
  CoreClaim& operator=(const CoreClaim&) = delete;
};

}  // namespace

std::unordered_map<std::string, Shape> predictShapesFromFiles(
    const std::string& libsPath, const std::string& descriptionFile, const std::string& weightsFile,
    const std::vector<std::string>& outputLayers, const Shape& inputShape) {
  return guarded([&] {
    requireExisting(descriptionFile, "definition");
    requireExisting(weightsFile, "parameters");
    const CoreClaim claim;
    const std::shared_ptr<engine::Core> core =
        IntelNeuralNetWrapper::getInferenceEngineCore(true, libsPath);
    const PreparedModel prepared =
        prepareModel(*core, descriptionFile, weightsFile, outputLayers, inputShape);
    std::unordered_map<std::string, Shape> result;
    // Every layer is an output now: one the network lacks failed to be added.
    for (const std::string& layer : outputLayers) {
      result.emplace(layer, _sizeVector2Shape(prepared.model->outputDimensions(layer)));
    }
    return result;
  });
}

IntelDevice IntelNeuralNetWrapper::m_device = IntelDevice::CPU;

std::optional<engine::CpuSettings> cpuSettings(IntelDevice device,
                                               const ThreadConfiguration& threadConfiguration,
                                               InferencePrecision precision,
                                               const std::string& cacheFolder) {
  if (device != IntelDevice::CPU) {
    return std::nullopt;
  }
  engine::CpuSettings settings;
  settings.precision = precision;
  settings.cacheFolder = cacheFolder;
  const std::uint32_t count = threadConfiguration.numThreads;
  const bool pinned = threadConfiguration.bindThread;
  switch (threadConfiguration.type) {
    case IntelThreadConfigurationType::STREAMS:
      settings.load = engine::CpuSettings::Load{count, 1, pinned};
      break;
    case IntelThreadConfigurationType::THREADS:
      settings.load = engine::CpuSettings::Load{1, count, pinned};
      break;
  }
  return settings;
}

std::map<std::string, std::string> loadConfiguration(
    IntelDevice device, const ThreadConfiguration& threadConfiguration) {
  const auto settings = cpuSettings(device, threadConfiguration, InferencePrecision::F32);
  if (!settings || !settings->load) {
    return {};
  }
  const engine::CpuSettings::Load& load = *settings->load;
  return {{"CPU_THREADS_NUM", std::to_string(load.threadsPerStream)},
          {"CPU_THROUGHPUT_STREAMS", std::to_string(load.streams)},
          {"CPU_BIND_THREAD", load.pinned ? "YES" : "NO"}};
}

IntelNeuralNetWrapper::IntelNeuralNetWrapper(
    const std::string& libsPath, const std::string& descriptionFile, const std::string& weightsFile,
    const std::string& name, const std::vector<std::string>& outputLayers, const Shape& inputShape,
    const ThreadConfiguration& threadConfiguration, InferencePrecision inferencePrecision,
    const std::string& modelCacheFolder)
    : NeuralNet(name) {
  guarded([&] {
    // Checked before the count is raised, so that a missing file leaves the core alone.
    requireExisting(descriptionFile, "definition");
    requireExisting(weightsFile, "parameters");
    // The claim comes before the core is requested, so that no concurrent release can take the
    // core away while this construction uses it. A failed construction gives it back, so that
    // it does not keep the core alive for the rest of the process.
    incrementOrDecrementInstanceCounter(true);
    try {
      load(libsPath, descriptionFile, weightsFile, outputLayers, inputShape,
           cpuSettings(m_device, threadConfiguration, inferencePrecision, modelCacheFolder));
    } catch (...) {
      incrementOrDecrementInstanceCounter(false);
      throw;
    }
  });
}

IntelNeuralNetWrapper::~IntelNeuralNetWrapper() {
  // The last network releases the core before its own compiled network, which the engine keeps
  // usable without the core.
  incrementOrDecrementInstanceCounter(false);
}

void IntelNeuralNetWrapper::load(const std::string& libsPath, const std::string& descriptionFile,
                                 const std::string& weightsFile,
                                 const std::vector<std::string>& outputLayers,
                                 const Shape& inputShape,
                                 const std::optional<engine::CpuSettings>& settings) {
  // The claim taken by the constructor keeps the core from being released or replaced, so the
  // copy is read and used without the core's mutex.
  const std::shared_ptr<engine::Core> core = getInferenceEngineCore(true, libsPath);
  // The model as read is only the way to the compiled network, which answers for its ports: it
  // goes when this returns, with the graph and the weights it holds.
  const PreparedModel prepared =
      prepareModel(*core, descriptionFile, weightsFile, outputLayers, inputShape);
  inputName = prepared.inputName;
  const std::string device = deviceName(m_device);
  executableNetwork = prepared.model->compile(*core, device, settings);
}

void IntelNeuralNetWrapper::setDevice(const IntelDevice& device) { m_device = device; }

std::shared_ptr<engine::Core>& IntelNeuralNetWrapper::getInferenceEngineCore(
    bool create, const std::string& libsPath) {
  SharedCore& shared = sharedCore();
  const std::lock_guard<std::mutex> lock(shared.mutex);
  if (shared.core) {
    return shared.core;
  }
  if (!create) {
    throw std::runtime_error("IntelNeuralNetWrapper::getInferenceEngineCore: no instance");
  }
  const std::string location = cpuPluginLocation(libsPath, engine::engineLibraryFolder());
  {
    // The engine reads the description once, while the core is created, and keeps the plug-in's
    // location to load it at the first compilation; so the file goes as soon as the core exists
    // or has failed to, and no run leaves it behind.
    const PluginDescriptionFile description(location);
    shared.core = std::make_shared<engine::Core>(description.path());
  }
  shared.pluginLocation = location;
  return shared.core;
}

std::string IntelNeuralNetWrapper::getInferenceEngineCorePluginLocation() {
  SharedCore& shared = sharedCore();
  const std::lock_guard<std::mutex> lock(shared.mutex);
  if (!shared.core) {
    throw std::runtime_error("IntelNeuralNetWrapper::getInferenceEngineCore: no instance");
  }
  return shared.pluginLocation;
}

std::int64_t IntelNeuralNetWrapper::incrementOrDecrementInstanceCounter(bool increment) {
  // Taken before the core's mutex, never after it.
  static std::mutex mutex;
  static std::int64_t instanceCounter = 0;
  const std::lock_guard<std::mutex> lock(mutex);
  if (increment) {
    return ++instanceCounter;
  }
  if (--instanceCounter == 0) {
    // A construction that failed before a core existed may bring the count back to 0 without
    // one, so the core is released only if there is one.
    SharedCore& shared = sharedCore();
    const std::lock_guard<std::mutex> coreLock(shared.mutex);
    shared.core.reset();
    shared.pluginLocation.clear();
  }
  return instanceCounter;
}

InferencePrecision IntelNeuralNetWrapper::getInferencePrecision() const {
  return guarded([&] { return executableNetwork->inferencePrecision(); });
}

InferenceEngine IntelNeuralNetWrapper::getInferenceEngine() const { return InferenceEngine::INTEL; }

std::vector<std::string> IntelNeuralNetWrapper::getLayerNames(const bool& /*flag*/) const {
  throw std::runtime_error("IntelNeuralNetWrapper::getLayerNames: not implemented");
}

std::vector<std::string> IntelNeuralNetWrapper::getInputNames() const {
  return executableNetwork->inputNames();
}

std::vector<std::string> IntelNeuralNetWrapper::getOutputNames() const {
  return executableNetwork->outputNames();
}

Shape IntelNeuralNetWrapper::getInputShape() const {
  return _sizeVector2Shape(executableNetwork->inputDimensions(inputName));
}

std::unique_ptr<engine::InferRequest> IntelNeuralNetWrapper::takeIdleRequest() const {
  {
    const std::lock_guard<std::mutex> lock(idleRequestsMutex);
    if (!idleRequests.empty()) {
      std::unique_ptr<engine::InferRequest> request = std::move(idleRequests.back());
      idleRequests.pop_back();
      return request;
    }
  }
  return executableNetwork->createInferRequest();
}

void IntelNeuralNetWrapper::returnIdleRequest(std::unique_ptr<engine::InferRequest> request) const {
  const std::lock_guard<std::mutex> lock(idleRequestsMutex);
  idleRequests.push_back(std::move(request));
}

std::unordered_map<std::string, std::shared_ptr<Tensor>> IntelNeuralNetWrapper::forward(
    const InputData& data, const std::vector<std::string>& outputLayers,
    const boost::optional<std::string>& fromLayer) const {
  if (fromLayer) {
    throw ERRORS.invalidArgument("forward: argument \"fromLayer\" is not implemented");
  }
  return guarded([&] {
    const Shape inputShape = getInputShape();
    if (data.getShape() != inputShape) {
      throw ERRORS.invalidArgument("forward: shape of input data " + shapeText(data.getShape()) +
                                   " does not match input layer shape " + shapeText(inputShape) +
                                   "\n");
    }
    // A request whose forward fails is dropped rather than trusted again.
    std::unique_ptr<engine::InferRequest> request = takeIdleRequest();
    const Shape blobShape = _sizeVector2Shape(request->inputDimensions());
    float* buffer = request->inputData();
    const std::size_t itemSize =
        std::size_t{blobShape.getChannels()} * blobShape.getHeight() * blobShape.getWidth();
    for (std::size_t index = 0; index < blobShape.getBatchSize(); ++index) {
      writeImageAsPlanes(data.getElements()[index], buffer + index * itemSize);
    }
    request->infer();

    std::unordered_map<std::string, std::shared_ptr<Tensor>> result;
    result.max_load_factor(1.0f);
    for (const std::string& layer : outputLayers) {
      if (!executableNetwork->hasOutput(layer)) {
        throw ERRORS.invalidArgument("forward: output layer not found: '" + layer + "'");
      }
      const Shape shape = _sizeVector2Shape(request->outputDimensions(layer));
      result.emplace(layer, tensorOf(request->outputData(layer), shape));
    }
    returnIdleRequest(std::move(request));
    return result;
  });
}

std::unordered_map<std::string, Shape> IntelNeuralNetWrapper::predictShapes(
    const Shape& inputShape, const std::vector<std::string>& outputLayers,
    const boost::optional<std::string>& fromLayer) const {
  if (fromLayer) {
    throw ERRORS.invalidArgument("predictShapes: argument \"fromLayer\" is not implemented");
  }
  if (inputShape != getInputShape()) {
    throw ERRORS.invalidArgument(
        "predictShapes: shape of input data does not match input "
        "layer shape");
  }
  std::unordered_map<std::string, Shape> result;
  result.max_load_factor(1.0f);
  for (const std::string& layer : outputLayers) {
    if (!executableNetwork->hasOutput(layer)) {
      throw ERRORS.invalidArgument("predictShapes: output layer not found: '" + layer + "'");
    }
    result.emplace(layer, _sizeVector2Shape(executableNetwork->outputDimensions(layer)));
  }
  return result;
}

}  // namespace vyr::algorithms::neural_net_interface::implementation_wrapper
