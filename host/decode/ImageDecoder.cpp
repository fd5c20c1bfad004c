#include "ImageDecoder.hpp"

#include "ColourProfile.hpp"
#include "ImageFormats.hpp"
#include "SkipReason.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace vyr::host {

namespace {

// What one file may take, whatever the format: a photographer's largest files (medium-format
// 16-bit TIFF of 150 megapixels, about 900 MB) stay below it, as their pixels stay below
// MAXIMUM_DECODED_PIXELS.
constexpr std::uintmax_t MAXIMUM_FILE_BYTES = std::uintmax_t{1} << 30U;

}  // namespace

std::vector<std::uint8_t> readImageFile(const std::filesystem::path& path) {
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  if (status.type() == std::filesystem::file_type::not_found) {
    throw DecodeFailure(SkipReason::UNREADABLE, "does not exist");
  }
  if (status.type() == std::filesystem::file_type::directory) {
    throw DecodeFailure(SkipReason::UNREADABLE, "is a folder that cannot be read");
  }
  // Opening a pipe or a device would block or read without end.
  if (!error && status.type() != std::filesystem::file_type::regular) {
    throw DecodeFailure(SkipReason::NOT_AN_IMAGE, "is not a regular file");
  }
  if (!error && std::filesystem::file_size(path, error) > MAXIMUM_FILE_BYTES) {
    throw DecodeFailure(SkipReason::UNREADABLE,
                        "is larger than " + std::to_string(MAXIMUM_FILE_BYTES >> 20U) +
                            " MiB, more than an image file that can be rated");
  }
  std::ifstream stream(path, std::ios::binary | std::ios::ate);
  if (!stream) {
    throw DecodeFailure(SkipReason::UNREADABLE,
                        std::string("cannot be read: ") + std::strerror(errno));
  }
  // One read of the whole file: camera files are megabytes, and reading them through stream
  // iterators byte by byte would cost a noticeable share of the decoding time.
  const std::streamoff size = stream.tellg();
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::max<std::streamoff>(size, 0)));
  stream.seekg(0);
  stream.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!stream) {
    throw DecodeFailure(SkipReason::UNREADABLE,
                        std::string("cannot be read: ") + std::strerror(errno));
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

}  // namespace

DecodedImage decodeImageFile(const std::vector<std::uint8_t>& bytes,
                             const std::filesystem::path& name,
                             const std::optional<cv::Size>& leastSize) {
  if (bytes.empty()) {
    throw DecodeFailure(SkipReason::UNREADABLE, "is empty");
  }
  const ImageFormat& format = imageFormatOf(bytes, name);
  try {
    DecodedImage decoded = format.decode(bytes, leastSize);
    decoded.pixels = toEightBits(convertedToSrgb(decoded.pixels, decoded.colourProfile));
    decoded.colourProfile.clear();
    return decoded;
  } catch (const DecodeFailure&) {
    throw;
  } catch (const std::runtime_error& error) {
    // Bytes of no known format that OpenCV cannot read either are no image; a known format's
    // decoder fails only on data that is not what the file says it is.
    throw DecodeFailure(
        format.extensions.empty() ? SkipReason::NOT_AN_IMAGE : SkipReason::UNREADABLE,
        error.what());
  }
}

std::uint64_t decodingFootprint(const std::vector<std::uint8_t>& bytes,
                                const std::optional<cv::Size>& leastSize,
                                const std::filesystem::path& name) {
  return bytes.size() + imageFormatOf(bytes, name).workingSet(bytes, leastSize);
}

cv::Mat decodeImage(const std::filesystem::path& path, const std::optional<cv::Size>& leastSize) {
  return decodeImageFile(readImageFile(path), path, leastSize).pixels;
}

cv::Mat decodeImageBytes(const std::vector<std::uint8_t>& bytes,
                         const std::optional<cv::Size>& leastSize) {
  return decodeImageFile(bytes, {}, leastSize).pixels;
}

}  // namespace vyr::host
