#include "ImageDecoder.hpp"

#include "JpegLayout.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <opencv2/imgcodecs.hpp>

namespace vyr::host {

namespace {

// Without IMREAD_UNCHANGED OpenCV applies the EXIF orientation and gives one channel for grey
// files and three for every other layout, alpha dropped; ANYDEPTH keeps 16-bit samples so
// that they are scaled here rather than truncated.
constexpr int DECODE_FLAGS = cv::IMREAD_ANYCOLOR | cv::IMREAD_ANYDEPTH;
// Added to those flags, each of these bits asks the JPEG decoder for a reduced image.
constexpr std::array<std::pair<int, int>, 3> REDUCTION_BITS = {
    {{8, cv::IMREAD_REDUCED_GRAYSCALE_8},
     {4, cv::IMREAD_REDUCED_GRAYSCALE_4},
     {2, cv::IMREAD_REDUCED_GRAYSCALE_2}}};

}  // namespace

std::vector<std::uint8_t> readImageFile(const std::filesystem::path& path) {
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  if (status.type() == std::filesystem::file_type::not_found) {
    throw std::runtime_error("does not exist");
  }
  if (status.type() == std::filesystem::file_type::directory) {
    throw std::runtime_error("is a folder that cannot be read");
  }
  // Opening a pipe or a device would block or read without end.
  if (!error && status.type() != std::filesystem::file_type::regular) {
    throw std::runtime_error("is not a regular file");
  }
  std::ifstream stream(path, std::ios::binary | std::ios::ate);
  if (!stream) {
    throw std::runtime_error(std::string("cannot be read: ") + std::strerror(errno));
  }
  // One read of the whole file: camera files are megabytes, and reading them through stream
  // iterators byte by byte would cost a noticeable share of the decoding time.
  const std::streamoff size = stream.tellg();
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::max<std::streamoff>(size, 0)));
  stream.seekg(0);
  stream.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!stream) {
    throw std::runtime_error(std::string("cannot be read: ") + std::strerror(errno));
  }
  return bytes;
}

namespace {

cv::Mat toEightBits(const cv::Mat& image) {
  switch (image.depth()) {
    case CV_8U:
      return image;
    case CV_16U: {
      cv::Mat converted;
      image.convertTo(converted, CV_8U, 1.0 / 257.0);  // 65535 maps to 255
      return converted;
    }
    default:
      throw std::runtime_error("has a sample type that is not 8 or 16 bits");
  }
}

// The decoder scales a frame down to ceil(side / denominator); the strongest reduction whose
// result still covers the least size in either orientation wins.
int flagsFor(const cv::Size& frame, const std::optional<cv::Size>& leastSize) {
  if (!leastSize || frame.empty()) {
    return DECODE_FLAGS;
  }
  const int leastLonger = std::max(leastSize->width, leastSize->height);
  const int leastShorter = std::min(leastSize->width, leastSize->height);
  for (const auto& [denominator, bit] : REDUCTION_BITS) {
    const int width = (frame.width + denominator - 1) / denominator;
    const int height = (frame.height + denominator - 1) / denominator;
    if (std::max(width, height) >= leastLonger && std::min(width, height) >= leastShorter) {
      return DECODE_FLAGS | bit;
    }
  }
  return DECODE_FLAGS;
}

}  // namespace

cv::Mat decodeImage(const std::filesystem::path& path, const std::optional<cv::Size>& leastSize) {
  return decodeImageBytes(readImageFile(path), leastSize);
}

cv::Mat decodeImageBytes(const std::vector<std::uint8_t>& bytes,
                         const std::optional<cv::Size>& leastSize) {
  if (bytes.empty()) {
    throw std::runtime_error("is empty");
  }
  int flags = DECODE_FLAGS;
  if (isJpeg(bytes)) {
    const JpegLayout layout = readJpegLayout(bytes);
    // The JPEG decoder only warns about missing data and fills the rest of the picture with
    // grey, so a cut-off file would be rated as if it were whole.
    if (!layout.complete) {
      throw std::runtime_error("is a truncated or damaged JPEG file");
    }
    // Only the JPEG decoder reduces while decoding; OpenCV would decode other formats whole
    // and then shrink them without filtering.
    flags = flagsFor(layout.frameSize, leastSize);
  }
  cv::Mat image;
  try {
    image = cv::imdecode(bytes, flags);
  } catch (const cv::Exception& error) {
    throw std::runtime_error("cannot be decoded: " + error.msg);
  }
  if (image.empty()) {
    throw std::runtime_error("is not an image in a format that can be read, or is damaged");
  }
  return toEightBits(image);
}

}  // namespace vyr::host
