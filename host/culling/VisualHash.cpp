#include "VisualHash.hpp"

#include <algorithm>
#include <array>
#include <stdexcept>

#include <opencv2/imgproc.hpp>

namespace vyr::host {

namespace {

constexpr int SHRUNK_SIDE = 32;
constexpr int KEPT_FREQUENCIES = 8;

}  // namespace

std::uint64_t visualHash(const cv::Mat& image) {
  if (image.empty()) {
    throw std::invalid_argument("visualHash: the image is empty");
  }
  cv::Mat grey;
  if (image.channels() == 1) {
    grey = image;
  } else {
    cv::cvtColor(image, grey, image.channels() == 4 ? cv::COLOR_BGRA2GRAY : cv::COLOR_BGR2GRAY);
  }
  cv::Mat shrunk;
  cv::resize(grey, shrunk, cv::Size(SHRUNK_SIDE, SHRUNK_SIDE), 0, 0, cv::INTER_AREA);
  shrunk.convertTo(shrunk, CV_32F);
  cv::Mat frequencies;
  cv::dct(shrunk, frequencies);
  // The lowest frequencies but the first, which is the mean and says nothing of structure.
  std::array<float, KEPT_FREQUENCIES * KEPT_FREQUENCIES - 1> kept{};
  std::size_t next = 0;
  for (int row = 0; row < KEPT_FREQUENCIES; ++row) {
    for (int column = 0; column < KEPT_FREQUENCIES; ++column) {
      if (row != 0 || column != 0) {
        kept.at(next++) = frequencies.at<float>(row, column);
      }
    }
  }
  std::array<float, kept.size()> sorted = kept;
  std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
  const float median = sorted.at(sorted.size() / 2);
  std::uint64_t hash = 0;
  for (std::size_t bit = 0; bit < kept.size(); ++bit) {
    if (kept.at(bit) > median) {
      hash |= std::uint64_t{1} << bit;
    }
  }
  return hash;
}

const cv::Size& visualHashDecodingSize() {
  // A JPEG decoded at 1/8 of a camera's size still has hundreds of pixels on each side.
  static const cv::Size SIZE(256, 256);
  return SIZE;
}

}  // namespace vyr::host
