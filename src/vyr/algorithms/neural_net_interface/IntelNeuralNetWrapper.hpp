#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <vyr/algorithms/neural_net_interface/NeuralNet.hpp>
#include <vyr/algorithms/neural_net_interface/Types.hpp>

#include "vyr/algorithms/neural_net_interface/OpenVinoEngine.hpp"

namespace vyr::algorithms::neural_net_interface::implementation_wrapper {

/// How a network loaded on `device` is compiled: nothing for any device but the CPU; on the CPU
/// the thread configuration's streams, threads and pinning (none for a type other than streams
/// or threads), `precision` and the engine's cache folder `cacheFolder` (empty: no cache).
std::optional<engine::CpuSettings> cpuSettings(IntelDevice device,
                                               const ThreadConfiguration& threadConfiguration,
                                               InferencePrecision precision,
                                               const std::string& cacheFolder = "");

/// The same load in the 2021.3 engine's CPU keys and values, as hosts know them: empty for any
/// device but the CPU, and for a thread configuration type other than streams or threads.
std::map<std::string, std::string> loadConfiguration(
    IntelDevice device, const ThreadConfiguration& threadConfiguration);

/// The shape of each layer of `outputLayers` that the network of `descriptionFile` and
/// `weightsFile` has for an input of `inputShape`, from the network as read and reshaped, without
/// compiling it. Fails as the constructor does (also for a layer the network lacks).
std::unordered_map<std::string, Shape> predictShapesFromFiles(
    const std::string& libsPath, const std::string& descriptionFile, const std::string& weightsFile,
    const std::vector<std::string>& outputLayers, const Shape& inputShape);

/// A network on the OpenVINO engine. Every network of the process is read and compiled by one
/// shared engine core, which lives while at least one network holds a claim on it.
class IntelNeuralNetWrapper : public NeuralNet {
 public:
  /// Reads the network from its description and weights files, adds `outputLayers` to its
  /// outputs, gives it the input size `inputShape` (an empty shape keeps the files' size) and
  /// compiles it for the device chosen by setDevice, on the CPU in `inferencePrecision`.
  IntelNeuralNetWrapper(const std::string& libsPath, const std::string& descriptionFile,
                        const std::string& weightsFile, const std::string& name,
                        const std::vector<std::string>& outputLayers, const Shape& inputShape,
                        const ThreadConfiguration& threadConfiguration,
                        InferencePrecision inferencePrecision = InferencePrecision::F32,
                        const std::string& modelCacheFolder = "");
  ~IntelNeuralNetWrapper() override;

  /// The device of every network constructed afterwards. Not synchronised: set it before any
  /// construction runs.
  static void setDevice(const IntelDevice& device);

  /// The shared core, created from a new plug-in description file when there is none and
  /// `create` is true. `libsPath` only counts when the core is created. The description file is
  /// removed once the core has been created from it.
  static std::shared_ptr<engine::Core>& getInferenceEngineCore(bool create,
                                                               const std::string& libsPath);
  /// The plug-in location that the description file of the shared core named. Throws the same
  /// error as getInferenceEngineCore(false, ...) when there is no core.
  static std::string getInferenceEngineCorePluginLocation();
  /// Raises or lowers the count of claims on the core and releases the core when the count
  /// returns to 0. Returns the new count.
  static std::int64_t incrementOrDecrementInstanceCounter(bool increment);

  /// The number format the compiled network computes in, as the engine reports it.
  InferencePrecision getInferencePrecision() const;

  InferenceEngine getInferenceEngine() const override;
  std::vector<std::string> getLayerNames(const bool& flag) const override;
  std::vector<std::string> getInputNames() const override;
  std::vector<std::string> getOutputNames() const override;
  Shape getInputShape() const override;
  std::unordered_map<std::string, std::shared_ptr<Tensor>> forward(
      const InputData& data, const std::vector<std::string>& outputLayers,
      const boost::optional<std::string>& fromLayer) const override;
  std::unordered_map<std::string, Shape> predictShapes(
      const Shape& inputShape, const std::vector<std::string>& outputLayers,
      const boost::optional<std::string>& fromLayer) const override;

 private:
  void load(const std::string& libsPath, const std::string& descriptionFile,
            const std::string& weightsFile, const std::vector<std::string>& outputLayers,
            const Shape& inputShape, const std::optional<engine::CpuSettings>& settings);
  std::unique_ptr<engine::InferRequest> takeIdleRequest() const;
  void returnIdleRequest(std::unique_ptr<engine::InferRequest> request) const;

  static IntelDevice m_device;

  std::string inputName;
  std::unique_ptr<engine::CompiledModel> executableNetwork;
  // Infer requests that finished their inference, kept for the next forward: a request costs
  // its buffers and the engine's set-up each time it is made. There are never more than the
  // most forwards that ran at once.
  mutable std::mutex idleRequestsMutex;
  mutable std::vector<std::unique_ptr<engine::InferRequest>> idleRequests;
};

}  // namespace vyr::algorithms::neural_net_interface::implementation_wrapper
