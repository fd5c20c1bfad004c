#include "ImageArray.hpp"

#include <cstdint>
#include <string>

#include "decode/ImageFormats.hpp"

namespace vyr::python {

namespace nb = nanobind;

namespace {

constexpr const char* EXPECTED =
    "expected a uint8 array of shape (height, width, 3) or (height, width) grey";

std::string shapeText(const nb::ndarray<nb::ro>& array) {
  std::string text = "(";
  for (std::size_t axis = 0; axis < array.ndim(); ++axis) {
    text += (axis > 0 ? ", " : "") + std::to_string(array.shape(axis));
  }
  // Follows Python's tuple notation: one axis of 5 gives "(5,)", no axes give "()".
  return text + (array.ndim() == 1 ? ",)" : ")");
}

[[noreturn]] void unexpected(const std::string& what) {
  throw nb::value_error((std::string(EXPECTED) + ", got " + what).c_str());
}

void checkLayout(const nb::ndarray<nb::ro>& array) {
  if (array.device_type() != nb::device::cpu::value) {
    unexpected("an array that is not in main memory");
  }
  if (array.dtype() != nb::dtype<std::uint8_t>()) {
    unexpected("elements of another type than uint8");
  }
  const bool grey = array.ndim() == 2;
  const bool colour = array.ndim() == 3 && array.shape(2) == 3;
  if (!grey && !colour) {
    unexpected("shape " + shapeText(array));
  }
  if (array.shape(0) == 0 || array.shape(1) == 0) {
    unexpected("an empty image of shape " + shapeText(array));
  }
  // The same bound as for a decoded file; an array of few bytes can still claim many pixels
  // (a broadcast view repeats one row), and rating would make full copies of them.
  const std::uint64_t pixels =
      static_cast<std::uint64_t>(array.shape(0)) * static_cast<std::uint64_t>(array.shape(1));
  if (pixels > host::MAXIMUM_DECODED_PIXELS) {
    throw nb::value_error(("the image of shape " + shapeText(array) + " has " +
                           std::to_string(pixels) + " pixels, more than the " +
                           std::to_string(host::MAXIMUM_DECODED_PIXELS) + " that are rated")
                              .c_str());
  }
}

// Shared only when OpenCV's own layout describes the array: channels and columns packed, and
// each row starting at or after the end of the one before. Rows that share memory (a stride of
// 0 along the rows, or overlapping ones) or run backwards are not a matrix OpenCV can walk.
bool sharesOpenCvsLayout(const nb::ndarray<nb::ro>& array, int channels) {
  const std::int64_t rowBytes = static_cast<std::int64_t>(array.shape(1)) * channels;
  return array.stride(1) == channels && (channels == 1 || array.stride(2) == 1) &&
         (array.stride(0) >= rowBytes || array.shape(0) == 1);
}

}  // namespace

cv::Mat imageFromArray(const nb::ndarray<nb::ro>& array, ChannelOrder order) {
  checkLayout(array);
  const int rows = static_cast<int>(array.shape(0));
  const int columns = static_cast<int>(array.shape(1));
  const int channels = array.ndim() == 3 ? 3 : 1;
  const int type = CV_8UC(channels);
  // Strides are counted in elements, which for uint8 are bytes.
  const auto* pixels = static_cast<const std::uint8_t*>(array.data());
  const bool reversed = channels == 3 && order == ChannelOrder::RGB;
  if (!reversed && sharesOpenCvsLayout(array, channels)) {
    // OpenCV takes the pixels as writable, but the tagger only reads its input.
    const auto rowStep = static_cast<std::size_t>(rows == 1 ? columns * channels : array.stride(0));
    return {rows, columns, type, const_cast<std::uint8_t*>(pixels), rowStep};
  }
  cv::Mat copy(rows, columns, type);
  for (int row = 0; row < rows; ++row) {
    auto* target = copy.ptr<std::uint8_t>(row);
    for (int column = 0; column < columns; ++column) {
      const std::int64_t pixel = row * array.stride(0) + column * array.stride(1);
      if (channels == 1) {
        *target++ = pixels[pixel];
        continue;
      }
      for (int channel = 0; channel < 3; ++channel) {
        // BGR from either order: RGB's blue is its last channel.
        const int source = reversed ? 2 - channel : channel;
        *target++ = pixels[pixel + source * array.stride(2)];
      }
    }
  }
  return copy;
}

}  // namespace vyr::python
