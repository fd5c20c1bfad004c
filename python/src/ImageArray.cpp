/*
 * Turns a NumPy array into the cv::Mat to be rated, copying pixels only when OpenCV cannot address
 * them in place. The layout is checked first, because everything after it relies on two or three
 * axes, uint8 elements and non-empty sides. A shared result owns nothing, so the array must
 * outlive it.
 */
#include "ImageArray.hpp"

#include <cstdint>
#include <string>

namespace vyr::python {

namespace nb = nanobind;

namespace {

constexpr const char* EXPECTED =
    "expected a uint8 array of shape (height, width, 3) in BGR order or (height, width) grey";

std::string shapeText(const nb::ndarray<nb::ro>& array) {
  std::string text = "(";
  for (std::size_t axis = 0; axis < array.ndim(); ++axis) {
    text += (axis > 0 ? ", " : "") + std::to_string(array.shape(axis));
  }
  // Follows Python's tuple notation: one axis of 5 gives "(5,)", no axes give "()".
  return text + (array.ndim() == 1 ? ",)" : ")");
}

void checkLayout(const nb::ndarray<nb::ro>& array) {
  if (array.device_type() != nb::device::cpu::value) {
    throw nb::value_error(
        (std::string(EXPECTED) + ", got an array that is not in main memory").c_str());
  }
  if (array.dtype() != nb::dtype<std::uint8_t>()) {
    throw nb::value_error(
        (std::string(EXPECTED) + ", got elements of another type than uint8").c_str());
  }
  const bool grey = array.ndim() == 2;
  // The axis count is tested first, so that shape(2) is read only where a third axis exists.
  const bool colour = array.ndim() == 3 && array.shape(2) == 3;
  if (!grey && !colour) {
    throw nb::value_error((std::string(EXPECTED) + ", got shape " + shapeText(array)).c_str());
  }
  if (array.shape(0) == 0 || array.shape(1) == 0) {
    throw nb::value_error(
        (std::string(EXPECTED) + ", got an empty image of shape " + shapeText(array)).c_str());
  }
}

}  // namespace

cv::Mat imageFromArray(const nb::ndarray<nb::ro>& array) {
  checkLayout(array);
  const int rows = static_cast<int>(array.shape(0));
  const int columns = static_cast<int>(array.shape(1));
  const int channels = array.ndim() == 3 ? 3 : 1;
  const int type = CV_8UC(channels);
  // Strides are counted in elements, which for uint8 are bytes.
  const auto* pixels = static_cast<const std::uint8_t*>(array.data());
  // Pixels must lie side by side within a row: taking every second column of a BGR image makes
  // stride(1) 6 instead of 3, which forces the copy.
  const bool rowsContiguous =
      array.stride(1) == channels && (channels == 1 || array.stride(2) == 1);
  // A vertically flipped array has a negative row stride, which OpenCV's unsigned step cannot
  // express.
  if (rowsContiguous && array.stride(0) >= 0) {
    // OpenCV takes the pixels as writable, but the tagger only reads its input.
    return {rows, columns, type, const_cast<std::uint8_t*>(pixels),
            static_cast<std::size_t>(array.stride(0))};
  }
  cv::Mat copy(rows, columns, type);
  for (int row = 0; row < rows; ++row) {
    auto* target = copy.ptr<std::uint8_t>(row);
    for (int column = 0; column < columns; ++column) {
      for (int channel = 0; channel < channels; ++channel) {
        // Offsets may be negative: with a row stride of -12, row 2 starts 24 bytes before the data
        // pointer.
        const std::int64_t offset = row * array.stride(0) + column * array.stride(1) +
                                    (channels == 3 ? channel * array.stride(2) : 0);
        *target++ = pixels[offset];
      }
    }
  }
  return copy;
}

}  // namespace vyr::python
