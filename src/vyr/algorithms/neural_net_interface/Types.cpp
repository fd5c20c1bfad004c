/*
 * Checks image batches and tensors as they are built and describes them by a Shape of batch size,
 * width, height and channels. InputData holds one interleaved image per batch item, while Tensor
 * holds a list of one-channel planes per item; both read their width, height and channels from the
 * first item. Copying a cv::Mat shares its pixels, so these objects refer to the same pixel data
 * as the matrices they were given. The lookups below turn engines and precisions into text keys
 * and back and throw on unknown ones.
 */
#include <vyr/algorithms/neural_net_interface/Types.hpp>

#include <algorithm>
#include <stdexcept>
#include <thread>

#include <opencv2/core.hpp>

#include "vyr/error_handling/UnitErrors.hpp"

namespace vyr::algorithms::neural_net_interface {

// ---- Shape

Shape::Shape() : Shape(0, 0, 0, 0) {}

Shape::Shape(std::uint32_t batchSize, std::uint32_t width, std::uint32_t height,
             std::uint32_t channels)
    : batchSize(batchSize), width(width), height(height), channels(channels) {}

Shape::Shape(std::uint32_t width, std::uint32_t height, std::uint32_t channels)
    : Shape(1, width, height, channels) {}

// Columns become the width and rows the height: an image of 480 rows, 640 columns and 3 channels
// gives 1x640x480x3.
Shape::Shape(const cv::Mat& image)
    : Shape(1, static_cast<std::uint32_t>(image.cols), static_cast<std::uint32_t>(image.rows),
            static_cast<std::uint32_t>(image.channels())) {}

Shape::Shape(const neural_net::layers::Shape& shape)
    : Shape(shape.batchSize, shape.width, shape.height, shape.channels) {}

std::uint32_t Shape::getBatchSize() const { return batchSize; }
std::uint32_t Shape::getWidth() const { return width; }
std::uint32_t Shape::getHeight() const { return height; }
std::uint32_t Shape::getChannels() const { return channels; }

std::uint32_t Shape::getSize() const {
  // Unsigned 32-bit arithmetic: the product wraps modulo 2^32.
  return width * batchSize * height * channels;
}

// Requires all four values to be zero, as in a default Shape; 1x0x0x0 has size 0 but is not empty.
bool Shape::empty() const { return batchSize == 0 && width == 0 && height == 0 && channels == 0; }

// Compares each dimension rather than the size: 1x4x2x3 and 1x2x4x3 both hold 24 values yet
// differ.
bool Shape::operator==(const Shape& other) const {
  return batchSize == other.batchSize && width == other.width && height == other.height &&
         channels == other.channels;
}

bool Shape::operator!=(const Shape& other) const { return !(*this == other); }

// Prints the batch size first and the wrapped product last, for example "1x640x480x3 = 921600".
std::ostream& operator<<(std::ostream& stream, const Shape& shape) {
  return stream << shape.getBatchSize() << "x" << shape.getWidth() << "x" << shape.getHeight()
                << "x" << shape.getChannels() << " = " << shape.getSize();
}

// ---- InputData

namespace {

constexpr error_handling::UnitErrors TENSOR_ERRORS{"neural_net_interface::Tensor: "};
constexpr error_handling::UnitErrors ENGINE_KEY_ERRORS{"neural net interface: "};
constexpr error_handling::UnitErrors ERRORS{"neural_net_interface: "};

// Leaves the element depth out of the comparison, so a byte image and a float image of equal size
// and channel count match.
bool sameImageShape(const cv::Mat& first, const cv::Mat& second) {
  return first.rows == second.rows && first.cols == second.cols &&
         first.channels() == second.channels();
}

}  // namespace

InputData::InputData(const cv::Mat& image) : elements{image} {}

InputData::InputData(const std::vector<cv::Mat>& images) : elements(images) {
  // An empty list skips the loop, so front() is not called on it and the result is a batch of size
  // 0.
  for (const cv::Mat& image : elements) {
    if (!sameImageShape(image, elements.front())) {
      throw std::runtime_error(
          "neural_net_interface::SingleImageTensor: all images in a batch must have the same "
          "shape");
    }
  }
}

std::size_t InputData::getBatchSize() const { return elements.size(); }

// One image can speak for the whole batch because the constructor refused lists whose images
// differ in size or channels.
Shape InputData::getShape() const {
  if (elements.empty()) {
    return Shape();
  }
  const cv::Mat& first = elements.front();
  return Shape(static_cast<std::uint32_t>(elements.size()), static_cast<std::uint32_t>(first.cols),
               static_cast<std::uint32_t>(first.rows),
               static_cast<std::uint32_t>(first.channels()));
}

const std::vector<cv::Mat>& InputData::getElements() const { return elements; }

// ---- Tensor

Tensor::Tensor(const std::vector<cv::Mat>& planes) : elements{planes} {
  // The whole list becomes a single batch item with one plane per channel. An empty list therefore
  // still gives batch size 1, with an item that has no planes.
  for (const cv::Mat& plane : planes) {
    if (plane.channels() != 1) {
      throw TENSOR_ERRORS.runtimeError("each image must have one channel");
    }
    if (plane.cols != planes.front().cols || plane.rows != planes.front().rows) {
      throw TENSOR_ERRORS.runtimeError("all images in a batch must have the same shape");
    }
  }
}

Tensor::Tensor(const std::vector<std::vector<cv::Mat>>& items) : elements(items) {
  // The first plane with a size becomes the reference; empty planes before it do not count.
  cv::Size reference(0, 0);
  for (const auto& item : items) {
    for (const cv::Mat& plane : item) {
      if (plane.channels() != 1) {
        throw TENSOR_ERRORS.runtimeError("all images must have one channel");
      }
      // The reference stays 0x0 until a plane with a size arrives. With planes of 0x0, 4x4 and 4x4
      // the second sets it and the third must match; a 0x0 plane after that is refused.
      if (reference == cv::Size(0, 0)) {
        reference = cv::Size(plane.cols, plane.rows);
      } else if (plane.cols != reference.width || plane.rows != reference.height) {
        throw TENSOR_ERRORS.runtimeError("all images must have the same shape");
      }
    }
  }
}

// Takes the planes as the layer tensor holds them, without the channel and size checks of the
// other constructors.
Tensor::Tensor(const neural_net::layers::Tensor& tensor) : elements(tensor.elements) {}

std::size_t Tensor::getBatchSize() const { return elements.size(); }

Shape Tensor::getShape() const {
  if (elements.empty()) {
    return Shape();
  }
  const auto& firstItem = elements.front();
  // An item without planes has no front() to read a size from; a tensor built from an empty plane
  // list ends here.
  if (firstItem.empty()) {
    return Shape(1, 0, 0, 0);
  }
  return Shape(static_cast<std::uint32_t>(elements.size()),
               static_cast<std::uint32_t>(firstItem.front().cols),
               static_cast<std::uint32_t>(firstItem.front().rows),
               static_cast<std::uint32_t>(firstItem.size()));
}

const std::vector<std::vector<cv::Mat>>& Tensor::getElements() const { return elements; }

// Planes changed or added through this reference are not checked again, since the channel and size
// rules are enforced only in constructors.
std::vector<std::vector<cv::Mat>>& Tensor::getElements() { return elements; }

const std::vector<cv::Mat>& Tensor::getElement(std::size_t index) const {
  if (index >= elements.size()) {
    throw std::runtime_error(
        "neural_net_interface::Tensor::getElement(): Index exceeds the number of elements!");
  }
  return elements[index];
}

// Gives one float vector per batch item, plane after plane and row by row within each. An item of
// two planes with 2 rows and 3 columns yields 12 values, the first six from plane 0.
std::vector<std::vector<float>> Tensor::flatten() const {
  std::vector<std::vector<float>> result;
  result.reserve(elements.size());
  for (const auto& item : elements) {
    std::vector<float> values;
    if (!item.empty()) {
      // Planes of one item normally share a size, so this reserves the full length and spares the
      // inserts below from reallocating.
      values.reserve(item.front().total() * item.size());
    }
    for (const cv::Mat& plane : item) {
      // Read as one block of floats: anything else is refused with the matrix library's error.
      CV_Assert(plane.type() == CV_32F && plane.isContinuous());
      // The single pointer range covers all rows only because the assertion above ruled out gaps
      // between them.
      const float* begin = plane.ptr<float>();
      values.insert(values.end(), begin, begin + plane.total());
    }
    result.push_back(std::move(values));
  }
  return result;
}

// ---- Engine names

bool isAvailableInferenceEngine(InferenceEngine engine) {
  // There is no default case, so a value outside the listed engines drops out of the switch and
  // reaches the throw.
  switch (engine) {
    case InferenceEngine::INTEL:
      return true;
    case InferenceEngine::VYR:
    case InferenceEngine::CORE_ML:
      return false;
  }
  throw ERRORS.runtimeError("isAvailableInferenceEngine: given inference engine not implemented");
}

std::string inferenceEngineToString(InferenceEngine engine) {
  const auto entry = inferenceEngineValues.find(engine);
  if (entry == inferenceEngineValues.end()) {
    throw ENGINE_KEY_ERRORS.invalidArgument("unknown inference engine");
  }
  return entry->second;
}

InferenceEngine inferenceEngineFromString(const std::string& key) {
  // Searches the table by its text, the reverse of inferenceEngineToString(). The match is exact,
  // including upper and lower case.
  for (const auto& [engine, engineKey] : inferenceEngineValues) {
    if (engineKey == key) {
      return engine;
    }
  }
  throw ENGINE_KEY_ERRORS.invalidArgument("unknown inference engine: " + key);
}

// ---- Inference precision

namespace {

const std::map<InferencePrecision, std::string>& inferencePrecisionKeys() {
  // Built on the first call, which makes the table usable even from code that runs during static
  // initialisation, and shared by both conversions so that they agree.
  static const std::map<InferencePrecision, std::string> keys{
      {InferencePrecision::F32, "f32"},
      {InferencePrecision::BF16, "bf16"},
  };
  return keys;
}

}  // namespace

std::string inferencePrecisionToString(InferencePrecision precision) {
  const auto entry = inferencePrecisionKeys().find(precision);
  if (entry == inferencePrecisionKeys().end()) {
    // The number is printed because a value missing from the table has no key to show.
    throw ERRORS.invalidArgument("unknown inference precision: " +
                                 std::to_string(static_cast<std::uint32_t>(precision)));
  }
  return entry->second;
}

// A new precision needs an entry in the table above and a mention in this error text, which lists
// the accepted keys by hand.
InferencePrecision inferencePrecisionFromString(const std::string& key) {
  for (const auto& [precision, precisionKey] : inferencePrecisionKeys()) {
    if (precisionKey == key) {
      return precision;
    }
  }
  throw ERRORS.invalidArgument("unknown inference precision \"" + key +
                               "\" (expected \"f32\" or \"bf16\")");
}

// ---- ThreadConfiguration

ThreadConfiguration::ThreadConfiguration()
    : ThreadConfiguration(IntelThreadConfigurationType::STREAMS,
                          std::clamp(std::thread::hardware_concurrency(), 1u, MAX_THREADS), false) {
}

// Uses the count as given. Only the default constructor clamps, to between 1 and MAX_THREADS,
// which also turns the 0 that hardware_concurrency() returns for an unknown count into 1.
ThreadConfiguration::ThreadConfiguration(const unsigned int& numThreads)
    : ThreadConfiguration(IntelThreadConfigurationType::STREAMS, numThreads, false) {}

ThreadConfiguration::ThreadConfiguration(const IntelThreadConfigurationType& type,
                                         const unsigned int& numThreads, bool bindThread)
    : type(type), numThreads(numThreads), bindThread(bindThread) {}

}  // namespace vyr::algorithms::neural_net_interface
