/*
 * Routes network creation and shape prediction to the Intel implementation; a request for another
 * engine ends in a runtime error before its files are looked at. The device is process-wide state
 * that creation reads, so it has to be set before the network is created.
 */
#include <vyr/algorithms/neural_net_interface/Factory.hpp>

#include <stdexcept>

#include "vyr/algorithms/neural_net_interface/IntelNeuralNetWrapper.hpp"
#include "vyr/algorithms/neural_net_interface/OpenVinoEngine.hpp"

#include "vyr/error_handling/UnitErrors.hpp"

namespace vyr::algorithms::neural_net_interface {

namespace {

constexpr error_handling::UnitErrors ERRORS{"neural_net_interface: "};

// The answer for an engine this build lacks.
[[noreturn]] void throwUnavailable(InferenceEngine engine) {
  switch (engine) {
    case InferenceEngine::VYR:
      throw ERRORS.runtimeError("vyr neural net not available (check build config)");
    case InferenceEngine::CORE_ML:
      throw ERRORS.runtimeError("CoreML neural net not available (check build config)");
    case InferenceEngine::INTEL:
      // Leaves for the general error below, which a value outside the enumeration also reaches.
      break;
  }
  throw ERRORS.runtimeError("given inference engine not implemented");
}

}  // namespace

std::vector<std::string> getAvailableIntelDevices() {
  return implementation_wrapper::engine::availableDevices();
}

// An empty inputShape keeps the size from the network's files. libsPath counts only when no shared
// core exists yet; while another network keeps one alive, that core is reused.
std::shared_ptr<NeuralNet> createNeuralNet(
    InferenceEngine engine, const std::string& descriptionFile, const std::string& weightsFile,
    const std::string& name, const std::vector<std::string>& outputLayers, const Shape& inputShape,
    const std::string& libsPath, const ThreadConfiguration& threadConfiguration,
    const InferencePrecision& inferencePrecision, const std::string& modelCacheFolder) {
  if (engine != InferenceEngine::INTEL) {
    throwUnavailable(engine);
  }
  return std::make_shared<implementation_wrapper::IntelNeuralNetWrapper>(
      libsPath, descriptionFile, weightsFile, name, outputLayers, inputShape, threadConfiguration,
      inferencePrecision, modelCacheFolder);
}

// The model is read and reshaped but not compiled, so the device plays no part. An empty
// outputLayers gives an empty map.
std::unordered_map<std::string, Shape> predictNeuralNetShapes(
    InferenceEngine engine, const std::string& descriptionFile, const std::string& weightsFile,
    const std::vector<std::string>& outputLayers, const Shape& inputShape,
    const std::string& libsPath) {
  if (engine != InferenceEngine::INTEL) {
    throwUnavailable(engine);
  }
  return implementation_wrapper::predictShapesFromFiles(libsPath, descriptionFile, weightsFile,
                                                        outputLayers, inputShape);
}

// Networks already compiled keep the device they were built for.
void setIntelDevice(const IntelDevice& device) {
  implementation_wrapper::IntelNeuralNetWrapper::setDevice(device);
}

// Throws for every restriction, so a caller cannot take the setting as applied.
void setCoreMLDeviceRestriction(const CoreMLDeviceRestriction& /*restriction*/) {
  throw ERRORS.runtimeError("CoreML inference engine not available (check build config)");
}

}  // namespace vyr::algorithms::neural_net_interface
