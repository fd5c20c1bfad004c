#include "ImageDecoder.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include <opencv2/imgcodecs.hpp>

namespace vyr::host {

namespace {

// Without IMREAD_UNCHANGED OpenCV applies the EXIF orientation and gives one channel for grey
// files and three for every other layout, alpha dropped; ANYDEPTH keeps 16-bit samples so
// that they are scaled here rather than truncated.
constexpr int DECODE_FLAGS = cv::IMREAD_ANYCOLOR | cv::IMREAD_ANYDEPTH;

std::vector<std::uint8_t> readFile(const std::filesystem::path& path) {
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

bool containsEndOfImage(const std::vector<std::uint8_t>& bytes, std::size_t from) {
  const std::uint8_t* const end = bytes.data() + bytes.size();
  const std::uint8_t* next = bytes.data() + std::min(from, bytes.size());
  while (next < end) {
    const auto* marker = static_cast<const std::uint8_t*>(
        std::memchr(next, 0xFF, static_cast<std::size_t>(end - next)));
    if (marker == nullptr || marker + 1 >= end) {
      return false;
    }
    if (marker[1] == 0xD9) {
      return true;
    }
    next = marker + 1;
  }
  return false;
}

bool isJpeg(const std::vector<std::uint8_t>& bytes) {
  return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

// The JPEG decoder only warns about missing data and fills the rest of the picture with
// grey, so a cut-off file would be rated as if it were whole. Entropy-coded data never holds
// the end marker (0xFF is always followed by a stuffed 0x00 or a restart marker there), so a
// complete file has one after the first scan starts; markers before the scan, such as those
// of an embedded thumbnail, are stepped over by their segment lengths.
bool hasEndOfImageAfterFirstScan(const std::vector<std::uint8_t>& bytes) {
  std::size_t position = 2;
  while (position + 4 <= bytes.size()) {
    if (bytes[position] != 0xFF) {
      return false;
    }
    const std::uint8_t marker = bytes[position + 1];
    if (marker == 0xFF) {  // fill byte before a marker
      ++position;
      continue;
    }
    const std::size_t length = (std::size_t{bytes[position + 2]} << 8U) | bytes[position + 3];
    if (marker == 0xDA) {
      return containsEndOfImage(bytes, position + 2 + length);
    }
    position += 2 + length;
  }
  return false;
}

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

}  // namespace

cv::Mat decodeImage(const std::filesystem::path& path) {
  const std::vector<std::uint8_t> bytes = readFile(path);
  if (bytes.empty()) {
    throw std::runtime_error("is empty");
  }
  if (isJpeg(bytes) && !hasEndOfImageAfterFirstScan(bytes)) {
    throw std::runtime_error("is a truncated or damaged JPEG file");
  }
  cv::Mat image;
  try {
    image = cv::imdecode(bytes, DECODE_FLAGS);
  } catch (const cv::Exception& error) {
    throw std::runtime_error("cannot be decoded: " + error.msg);
  }
  if (image.empty()) {
    throw std::runtime_error("is not an image in a format that can be read, or is damaged");
  }
  return toEightBits(image);
}

}  // namespace vyr::host
