#include "ImageDecoder.hpp"

#include "AlphaOverWhite.hpp"
#include "ColourProfile.hpp"
#include "HeifDecoder.hpp"
#include "ImageCodecs.hpp"
#include "ImageMetadata.hpp"
#include "JpegDecoder.hpp"
#include "JpegLayout.hpp"
#include "RawDecoder.hpp"
#include "SkipReason.hpp"
#include "UnsupportedFormats.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <zlib.h>

namespace vyr::host {

namespace {

// What one image may take, whatever the file: a photographer's largest files (medium-format
// 16-bit TIFF of 150 megapixels, about 900 MB) stay below both.
constexpr std::uintmax_t MAXIMUM_FILE_BYTES = std::uintmax_t{1} << 30U;
constexpr std::uint64_t MAXIMUM_DECODED_PIXELS = std::uint64_t{1} << 28U;

// The reductions the JPEG decoder makes while decoding, strongest first.
constexpr std::array<int, 3> REDUCTIONS = {8, 4, 2};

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

// Checked from the header, before the decoder allocates the pixels.
void requireDecodableSize(const cv::Size& size) {
  if (static_cast<std::uint64_t>(size.width) * static_cast<std::uint64_t>(size.height) >
      MAXIMUM_DECODED_PIXELS) {
    throw std::runtime_error("declares " + std::to_string(size.width) + " x " +
                             std::to_string(size.height) + " pixels, more than the " +
                             std::to_string(MAXIMUM_DECODED_PIXELS) + " that are decoded");
  }
}

std::uint32_t bigEndian32(const std::vector<std::uint8_t>& bytes, std::size_t position) {
  return (std::uint32_t{bytes[position]} << 24U) | (std::uint32_t{bytes[position + 1]} << 16U) |
         (std::uint32_t{bytes[position + 2]} << 8U) | std::uint32_t{bytes[position + 3]};
}

bool isPng(const std::vector<std::uint8_t>& bytes) {
  static constexpr std::uint8_t SIGNATURE[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  return bytes.size() >= sizeof SIGNATURE &&
         std::equal(std::begin(SIGNATURE), std::end(SIGNATURE), bytes.begin());
}

// Walks the chunks (length, type, data, checksum) to the end chunk. The PNG decoder prints its
// own line for a cut-off file or a checksum error, which would add a line beside the file's one
// error line, so both are told here first.
void checkPngChunks(const std::vector<std::uint8_t>& bytes) {
  constexpr std::size_t CHUNK_FRAME_BYTES = 12;
  std::size_t position = 8;
  while (position + CHUNK_FRAME_BYTES <= bytes.size()) {
    const std::size_t length = bigEndian32(bytes, position);
    const std::string type(bytes.begin() + static_cast<std::ptrdiff_t>(position + 4),
                           bytes.begin() + static_cast<std::ptrdiff_t>(position + 8));
    if (length > bytes.size() - position - CHUNK_FRAME_BYTES) {
      break;
    }
    // The checksum covers the type and the data.
    const auto checksum = static_cast<std::uint32_t>(
        crc32(0L, bytes.data() + position + 4, static_cast<uInt>(4 + length)));
    if (checksum != bigEndian32(bytes, position + 8 + length)) {
      throw std::runtime_error("is a damaged PNG file (checksum error in chunk " + type + ")");
    }
    if (type == "IEND") {
      return;
    }
    position += CHUNK_FRAME_BYTES + length;
  }
  throw std::runtime_error("is a truncated PNG file");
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

// Grey with alpha as BGRA, so that it is laid over white like colour.
cv::Mat withColourChannels(const cv::Mat& greyAndAlpha) {
  std::vector<cv::Mat> channels;
  cv::split(greyAndAlpha, channels);
  cv::Mat bgra;
  cv::merge(std::vector<cv::Mat>{channels[0], channels[0], channels[0], channels[1]}, bgra);
  return bgra;
}

// The decoder scales a frame down to ceil(side / denominator); the strongest reduction whose
// result still covers the least size in either orientation wins.
int reductionFor(const cv::Size& frame, const std::optional<cv::Size>& leastSize) {
  if (!leastSize || frame.empty()) {
    return 1;
  }
  const int leastLonger = std::max(leastSize->width, leastSize->height);
  const int leastShorter = std::min(leastSize->width, leastSize->height);
  for (const int denominator : REDUCTIONS) {
    const int width = (frame.width + denominator - 1) / denominator;
    const int height = (frame.height + denominator - 1) / denominator;
    if (std::max(width, height) >= leastLonger && std::min(width, height) >= leastShorter) {
      return denominator;
    }
  }
  return 1;
}

DecodedImage decodeJpegFile(const std::vector<std::uint8_t>& bytes,
                            const std::optional<cv::Size>& leastSize) {
  const JpegLayout layout = readJpegLayout(bytes);
  // A cut-off file is refused before any decoding work.
  if (!layout.complete) {
    throw std::runtime_error("is a truncated or damaged JPEG file");
  }
  // JPEG files are decoded here rather than by OpenCV, whose decoder only prints a warning for
  // corrupt data and fills the picture with guessed pixels; only the JPEG decoder reduces while
  // decoding, OpenCV would decode other formats whole and shrink them after.
  const int reduction = reductionFor(layout.frameSize, leastSize);
  requireDecodableSize({(layout.frameSize.width + reduction - 1) / reduction,
                        (layout.frameSize.height + reduction - 1) / reduction});
  return decodeJpeg(bytes, reduction, MAXIMUM_DECODED_PIXELS);
}

// PNG, TIFF and WebP, through OpenCV's codecs, with the alpha channel kept so that it is laid
// over white; OpenCV then turns no image, so the orientation is applied here.
DecodedImage decodeWithCodecs(const std::vector<std::uint8_t>& bytes) {
  if (const auto declared = declaredImageSize(bytes)) {
    requireDecodableSize(*declared);
  }
  if (isPng(bytes)) {
    checkPngChunks(bytes);
  }
  DecodedImage decoded;
  try {
    decoded.pixels = imageCodecs().decode(bytes);
  } catch (const cv::Exception& error) {
    throw std::runtime_error("cannot be decoded: " + error.msg);
  }
  if (decoded.pixels.empty()) {
    throw DecodeFailure(SkipReason::NOT_AN_IMAGE,
                        "is not an image in a format that can be read, or is damaged");
  }
  if (decoded.pixels.channels() == 2) {
    decoded.pixels = withColourChannels(decoded.pixels);
  }
  if (decoded.pixels.channels() == 4) {
    decoded.pixels = overWhite(decoded.pixels);
  }
  decoded.pixels = upright(decoded.pixels, orientationOfFile(bytes));
  decoded.colourProfile = colourProfileOf(bytes);
  return decoded;
}

DecodedImage decodeByFormat(const std::vector<std::uint8_t>& bytes,
                            const std::filesystem::path& name,
                            const std::optional<cv::Size>& leastSize) {
  if (bytes.empty()) {
    throw DecodeFailure(SkipReason::UNREADABLE, "is empty");
  }
  if (isJpeg(bytes)) {
    return decodeJpegFile(bytes, leastSize);
  }
  if (isCameraRaw(bytes, name)) {
    return decodeCameraRaw(bytes, leastSize, MAXIMUM_DECODED_PIXELS, &decodeJpegFile);
  }
  if (!heifFormatOf(bytes).empty()) {
    return decodeHeif(bytes, MAXIMUM_DECODED_PIXELS);
  }
  if (const auto format = unsupportedFormatOf(bytes)) {
    throw DecodeFailure(SkipReason::UNSUPPORTED_FORMAT,
                        "is a " + *format + " image, a format that is not rated", *format);
  }
  return decodeWithCodecs(bytes);
}

}  // namespace

DecodedImage decodeImageFile(const std::vector<std::uint8_t>& bytes,
                             const std::filesystem::path& name,
                             const std::optional<cv::Size>& leastSize) {
  try {
    DecodedImage decoded = decodeByFormat(bytes, name, leastSize);
    decoded.pixels = toEightBits(convertedToSrgb(decoded.pixels, decoded.colourProfile));
    decoded.colourProfile.clear();
    return decoded;
  } catch (const DecodeFailure&) {
    throw;
  } catch (const std::runtime_error& error) {
    // Every other failure of a decoder means the file's data could not be read as it says.
    throw DecodeFailure(SkipReason::UNREADABLE, error.what());
  }
}

cv::Mat decodeImage(const std::filesystem::path& path, const std::optional<cv::Size>& leastSize) {
  return decodeImageFile(readImageFile(path), path, leastSize).pixels;
}

cv::Mat decodeImageBytes(const std::vector<std::uint8_t>& bytes,
                         const std::optional<cv::Size>& leastSize) {
  return decodeImageFile(bytes, {}, leastSize).pixels;
}

}  // namespace vyr::host
