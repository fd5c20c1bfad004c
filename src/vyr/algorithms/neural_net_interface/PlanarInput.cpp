#include "vyr/algorithms/neural_net_interface/PlanarInput.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/core/hal/intrin.hpp>

namespace vyr::algorithms::neural_net_interface::implementation_wrapper {

namespace {

// 8-bit images, the common case, in one pass: each row is read once and its values go straight
// to their planes as floats, without a float copy of the whole image. Three-channel rows are
// split with the matrix library's vector instructions, sixteen pixels at a time, since the
// compiler does not vectorise a stride-3 byte read by itself.
void storeAsFloats(const cv::v_uint8x16& bytes, float* target) {
  cv::v_uint16x8 low, high;
  cv::v_expand(bytes, low, high);
  cv::v_uint32x4 quarters[4];
  cv::v_expand(low, quarters[0], quarters[1]);
  cv::v_expand(high, quarters[2], quarters[3]);
  for (int quarter = 0; quarter < 4; ++quarter) {
    cv::v_store(target + 4 * quarter, cv::v_cvt_f32(cv::v_reinterpret_as_s32(quarters[quarter])));
  }
}

void writeThreeChannelRow(const std::uint8_t* pixels, float* first, float* second, float* third,
                          std::size_t cols) {
  std::size_t col = 0;
  for (; col + 16 <= cols; col += 16) {
    cv::v_uint8x16 a, b, c;
    cv::v_load_deinterleave(pixels + 3 * col, a, b, c);
    storeAsFloats(a, first + col);
    storeAsFloats(b, second + col);
    storeAsFloats(c, third + col);
  }
  for (; col < cols; ++col) {
    first[col] = static_cast<float>(pixels[3 * col]);
    second[col] = static_cast<float>(pixels[3 * col + 1]);
    third[col] = static_cast<float>(pixels[3 * col + 2]);
  }
}

void writeThreeChannelBytesAsPlanes(const cv::Mat& image, float* planes) {
  const std::size_t cols = static_cast<std::size_t>(image.cols);
  const std::size_t planeSize = image.total();
  for (int row = 0; row < image.rows; ++row) {
    float* target = planes + static_cast<std::size_t>(row) * cols;
    writeThreeChannelRow(image.ptr<std::uint8_t>(row), target, target + planeSize,
                         target + 2 * planeSize, cols);
  }
}

void writeAnyAsPlanes(const cv::Mat& image, float* planes) {
  cv::Mat floating = image;
  if (image.depth() != CV_32F) {
    image.convertTo(floating, CV_32F);
  }
  const std::size_t planeSize = image.total();
  std::vector<cv::Mat> channels;
  channels.reserve(static_cast<std::size_t>(image.channels()));
  for (int channel = 0; channel < image.channels(); ++channel) {
    channels.emplace_back(image.rows, image.cols, CV_32F,
                          planes + static_cast<std::size_t>(channel) * planeSize);
  }
  // The targets already have the image's size and type, so split writes into them in place.
  cv::split(floating, channels.data());
}

}  // namespace

void writeImageAsPlanes(const cv::Mat& image, float* planes) {
  if (image.type() == CV_8UC3) {
    writeThreeChannelBytesAsPlanes(image, planes);
  } else {
    writeAnyAsPlanes(image, planes);
  }
}

}  // namespace vyr::algorithms::neural_net_interface::implementation_wrapper
