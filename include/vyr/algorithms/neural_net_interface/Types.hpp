#pragma once

// The values that go into and come out of a network whatever engine runs it, and the names and
// settings of the engines.

#include <cstddef>
#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <opencv2/core/mat.hpp>
#include <vyr/Export.hpp>
#include <vyr/algorithms/neural_net/layers/LayerTypes.hpp>
#include <vyr/algorithms/neural_net_interface/InferencePrecision.hpp>

// Failures: Tensor's constructors and getElement throw std::runtime_error starting
// "neural_net_interface::Tensor"; the engine key conversions throw std::invalid_argument starting
// "neural net interface: unknown inference engine"; isAvailableInferenceEngine throws
// std::runtime_error for a value outside the enumeration.

namespace vyr::algorithms::neural_net_interface {

/// The four dimensions of a network input or output. Width comes before height, unlike the
/// engine's (batch, channels, height, width).
class VYR_EXPORT Shape {
 public:
  Shape();
  Shape(std::uint32_t batchSize, std::uint32_t width, std::uint32_t height, std::uint32_t channels);
  /// Batch size 1.
  Shape(std::uint32_t width, std::uint32_t height, std::uint32_t channels);
  /// Batch size 1 and the image's columns, rows and channel count.
  explicit Shape(const cv::Mat& image);
  Shape(const neural_net::layers::Shape& shape);

  std::uint32_t getBatchSize() const;
  std::uint32_t getWidth() const;
  std::uint32_t getHeight() const;
  std::uint32_t getChannels() const;
  /// The product of the four dimensions, modulo 2^32.
  std::uint32_t getSize() const;
  /// True when all four dimensions are 0.
  bool empty() const;

  bool operator==(const Shape& other) const;
  bool operator!=(const Shape& other) const;

 private:
  std::uint32_t batchSize;
  std::uint32_t width;
  std::uint32_t height;
  std::uint32_t channels;
};

/// Writes "BATCHxWIDTHxHEIGHTxCHANNELS = SIZE", for example "1x224x224x3 = 150528".
VYR_EXPORT std::ostream& operator<<(std::ostream& stream, const Shape& shape);

/// A batch of interleaved images, all of the same size and channel count.
class VYR_EXPORT InputData {
 public:
  InputData(const cv::Mat& image);
  InputData(const std::vector<cv::Mat>& images);

  std::size_t getBatchSize() const;
  /// (image count, columns, rows, channels of the first image), or the empty shape.
  Shape getShape() const;
  const std::vector<cv::Mat>& getElements() const;

 private:
  std::vector<cv::Mat> elements;
};

/// One output of a network: per batch item, its single-channel planes in channel order.
class VYR_EXPORT Tensor {
 public:
  /// One batch item made of the given planes.
  Tensor(const std::vector<cv::Mat>& planes);
  Tensor(const std::vector<std::vector<cv::Mat>>& items);
  Tensor(const neural_net::layers::Tensor& tensor);

  std::size_t getBatchSize() const;
  /// Read from the first item only: (item count, columns, rows, planes of the first item).
  Shape getShape() const;
  const std::vector<std::vector<cv::Mat>>& getElements() const;
  std::vector<std::vector<cv::Mat>>& getElements();
  const std::vector<cv::Mat>& getElement(std::size_t index) const;
  /// One vector per batch item holding its planes one after another, each row by row: the
  /// value of plane c at (y, x) sits at c * rows * cols + y * cols + x. Planes must be
  /// continuous 32-bit float matrices.
  std::vector<std::vector<float>> flatten() const;

 private:
  std::vector<std::vector<cv::Mat>> elements;
};

/// The engine a network runs on. Only INTEL (OpenVINO) is built in.
enum class InferenceEngine : std::uint32_t {
  VYR = 0,  // UNSUPPORTED: the system's own engine, not part of this library
  INTEL = 1,
  CORE_ML = 2,  // UNSUPPORTED: no Core ML engine in this build
};

/// The key string of each engine.
inline const std::map<InferenceEngine, std::string> inferenceEngineValues{
    {InferenceEngine::VYR, "vyr"},
    {InferenceEngine::INTEL, "intel"},
    {InferenceEngine::CORE_ML, "core-ml"},
};

/// Whether this build can run networks on `engine`; only the OpenVINO engine is built in.
VYR_EXPORT bool isAvailableInferenceEngine(InferenceEngine engine);
VYR_EXPORT std::string inferenceEngineToString(InferenceEngine engine);
/// The engine whose key string is exactly `key`.
VYR_EXPORT InferenceEngine inferenceEngineFromString(const std::string& key);

/// The OpenVINO device a network is loaded on.
enum class IntelDevice : std::uint32_t {
  CPU = 0,
  GPU = 1,
  HETERO_GPU_CPU = 2,
  MYRIAD = 3,
};

/// How the count of a ThreadConfiguration is spent on the OpenVINO CPU device.
enum class IntelThreadConfigurationType : std::uint32_t {
  STREAMS = 0,  // that many streams of one thread each
  THREADS = 1,  // one stream of that many threads
};

/// UNSUPPORTED: the Core ML engine's device setting; this build has no Core ML engine.
enum class CoreMLDeviceRestriction : std::uint32_t {
  NONE = 0,
  CPU_ONLY = 1,
  CPU_AND_GPU = 2,
};

struct VYR_EXPORT ThreadConfiguration {
  static constexpr std::uint32_t MAX_THREADS = 8;

  /// Streams, one per hardware thread, between 1 and MAX_THREADS, unbound.
  ThreadConfiguration();
  /// That many streams, unbound.
  explicit ThreadConfiguration(const unsigned int& numThreads);
  ThreadConfiguration(const IntelThreadConfigurationType& type, const unsigned int& numThreads,
                      bool bindThread);

  IntelThreadConfigurationType type;
  std::uint32_t numThreads;
  bool bindThread;
};

}  // namespace vyr::algorithms::neural_net_interface
