#pragma once

// The one unit that calls the OpenVINO runtime. Everything else in the library reaches the
// engine through the classes below, so that this is the only place that changes with the
// engine's interface.
//
// C++ ABI: the pinned engine (openvino 2026.5.1 from the Python package index) is built with
// _GLIBCXX_USE_CXX11_ABI=1, as its CMake target declares and the mangled names of
// libopenvino.so show (std::__cxx11::basic_string in its exported symbols). That is the ABI of
// Debian's g++ 12, OpenCV and Boost, so standard strings and vectors may cross this interface.
// The engine's headers and types still never leave OpenVinoEngine.cpp: the rest of the
// library sees plain dimensions, float buffers and these opaque handles, and every engine
// exception is turned into EngineError here. Should a later engine use the other ABI, only
// this header's use of std::string and std::vector has to give way to plain types.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <vyr/algorithms/neural_net_interface/InferencePrecision.hpp>

namespace vyr::algorithms::neural_net_interface::implementation_wrapper::engine {

/// Any failure inside the engine, carrying the engine's own message.
class EngineError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using Dimensions = std::vector<std::size_t>;

/// The folder that holds the engine's own library (libopenvino.so), found at run time.
std::string engineLibraryFolder();

/// The devices the engine finds on this machine with its own plug-in registry, such as "CPU".
std::vector<std::string> availableDevices();

/// How a network is compiled on the CPU: one typed record for everything the host chooses and
/// everything the engine would otherwise choose per machine.
struct CpuSettings {
  /// A number of streams, each running on its own threads, pinned to cores or not.
  struct Load {
    std::uint32_t streams = 1;
    std::uint32_t threadsPerStream = 1;
    bool pinned = false;
  };
  /// Absent: the engine chooses streams, threads and pinning itself.
  std::optional<Load> load;
  InferencePrecision precision = InferencePrecision::F32;
  /// The folder of the engine's cache of compiled networks; empty for none. The engine checks
  /// a cached network against its own version, the network and these settings and compiles
  /// afresh when they differ or the entry cannot be read; a folder that cannot be used leaves
  /// the network compiled without the cache.
  std::string cacheFolder;
};

/// The engine properties, by their engine names, that a compilation with `settings` passes,
/// each value in the engine's text form.
std::map<std::string, std::string> compileProperties(const std::optional<CpuSettings>& settings);

class Model;
class CompiledModel;

/// The engine core, created from a plug-in description file.
class Core {
 public:
  explicit Core(const std::string& pluginDescriptionFile);
  ~Core();
  Core(const Core&) = delete;
  Core& operator=(const Core&) = delete;

  /// Reads a network from its description file and its weights file.
  std::unique_ptr<Model> readModel(const std::string& descriptionFile,
                                   const std::string& weightsFile) const;

 private:
  friend class Model;
  struct State;
  std::unique_ptr<State> state;
};

/// A network as read, before compilation. Ports are named after the operation that produces
/// them (the Parameter for an input), and listed in ascending order of those names.
class Model {
 public:
  ~Model();
  Model(const Model&) = delete;
  Model& operator=(const Model&) = delete;

  std::vector<std::string> inputNames() const;
  std::vector<std::string> outputNames() const;
  bool hasOutput(const std::string& name) const;
  /// Dimensions of an input or output in the engine's order (N, C, H, W or N, C).
  Dimensions inputDimensions(const std::string& name) const;
  Dimensions outputDimensions(const std::string& name) const;

  /// Makes output `port` of the operation `layerName` an output of the network.
  void addOutput(const std::string& layerName, std::size_t port);
  void reshapeInput(const std::string& inputName, const Dimensions& dimensions);
  /// 32-bit float planar (NCHW) input and 32-bit float outputs. A two-dimensional input keeps
  /// its (batch, channels) layout.
  void useFloatPlanarInputAndFloatOutputs();

  /// Compiles for `device`, with `cpuSettings` on the CPU. Without settings (other devices) the
  /// engine's own defaults apply.
  std::unique_ptr<CompiledModel> compile(const Core& core, const std::string& device,
                                         const std::optional<CpuSettings>& cpuSettings) const;

 private:
  friend class Core;
  struct State;
  explicit Model(std::unique_ptr<State> state);
  std::unique_ptr<State> state;
};

class InferRequest;

/// A network compiled for a device. Serves any number of infer requests at once.
class CompiledModel {
 public:
  ~CompiledModel();
  CompiledModel(const CompiledModel&) = delete;
  CompiledModel& operator=(const CompiledModel&) = delete;

  /// The ports of the model as it was compiled, answered as the model answered them: the model
  /// may be released once compiled.
  std::vector<std::string> inputNames() const;
  std::vector<std::string> outputNames() const;
  bool hasOutput(const std::string& name) const;
  Dimensions inputDimensions(const std::string& name) const;
  Dimensions outputDimensions(const std::string& name) const;

  std::unique_ptr<InferRequest> createInferRequest() const;

  /// The stream count, thread count and pinning that the compiled network took.
  std::uint32_t numberOfStreams() const;
  std::int32_t numberOfThreads() const;
  bool cpuPinning() const;
  /// The precision the compiled network computes in, as the engine reports it.
  InferencePrecision inferencePrecision() const;
  /// Whether the engine was told to favour accuracy over speed, and to keep denormal numbers
  /// rather than flush them to zero: the two other choices that move the numbers.
  bool favoursAccuracy() const;
  bool keepsDenormals() const;

 private:
  friend class Model;
  friend class InferRequest;
  struct State;
  explicit CompiledModel(std::unique_ptr<State> state);
  std::unique_ptr<State> state;
};

/// One inference at a time on a compiled network.
class InferRequest {
 public:
  ~InferRequest();
  InferRequest(const InferRequest&) = delete;
  InferRequest& operator=(const InferRequest&) = delete;

  Dimensions inputDimensions() const;
  /// The input buffer, dense 32-bit floats in the input's dimension order.
  float* inputData();
  void infer();
  /// An output by name, dense 32-bit floats in the output's dimension order.
  Dimensions outputDimensions(const std::string& name) const;
  const float* outputData(const std::string& name) const;

 private:
  friend class CompiledModel;
  struct State;
  explicit InferRequest(std::unique_ptr<State> state);
  std::unique_ptr<State> state;
};

}  // namespace vyr::algorithms::neural_net_interface::implementation_wrapper::engine
