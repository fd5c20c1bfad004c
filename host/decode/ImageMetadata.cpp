#include "ImageMetadata.hpp"

#include <cstring>

#include <zlib.h>

namespace vyr::host {

namespace {

constexpr std::uint16_t WIDTH_TAG = 256;
constexpr std::uint16_t HEIGHT_TAG = 257;
constexpr std::uint16_t ORIENTATION_TAG = 0x0112;
constexpr std::uint16_t ICC_PROFILE_TAG = 34675;
constexpr std::uint16_t DNG_VERSION_TAG = 50706;
constexpr std::uint16_t SHORT_TYPE = 3;
constexpr std::uint16_t LONG_TYPE = 4;
constexpr std::size_t DIRECTORY_ENTRY_BYTES = 12;

class TiffReader {
 public:
  TiffReader(const std::uint8_t* bytes, std::size_t size, bool littleEndian)
      : bytes(bytes), size(size), littleEndian(littleEndian) {}

  bool has(std::size_t position, std::size_t count) const {
    return position <= size && count <= size - position;
  }

  std::uint16_t sixteen(std::size_t position) const {
    const unsigned first = bytes[position];
    const unsigned second = bytes[position + 1];
    return static_cast<std::uint16_t>(littleEndian ? first | (second << 8U)
                                                   : (first << 8U) | second);
  }

  std::uint32_t thirtyTwo(std::size_t position) const {
    const std::uint32_t high = sixteen(littleEndian ? position + 2 : position);
    const std::uint32_t low = sixteen(littleEndian ? position : position + 2);
    return (high << 16U) | low;
  }

 private:
  const std::uint8_t* bytes;
  std::size_t size;
  bool littleEndian;
};

bool startsWith(const std::vector<std::uint8_t>& bytes, std::size_t position, const char* text) {
  const std::size_t length = std::strlen(text);
  return position <= bytes.size() && length <= bytes.size() - position &&
         std::memcmp(bytes.data() + position, text, length) == 0;
}

std::uint32_t littleEndian32(const std::vector<std::uint8_t>& bytes, std::size_t position) {
  return std::uint32_t{bytes[position]} | (std::uint32_t{bytes[position + 1]} << 8U) |
         (std::uint32_t{bytes[position + 2]} << 16U) | (std::uint32_t{bytes[position + 3]} << 24U);
}

// The byte-order mark and the number 42 in that order.
bool isTiffOrder(const std::uint8_t* bytes, std::size_t size) {
  return size >= 8 && ((bytes[0] == 'I' && bytes[1] == 'I' && bytes[2] == 42 && bytes[3] == 0) ||
                       (bytes[0] == 'M' && bytes[1] == 'M' && bytes[2] == 0 && bytes[3] == 42));
}

// The position of the entry for `tag` in the first image directory; none when it is absent.
std::optional<std::size_t> firstDirectoryEntry(const TiffReader& reader, std::uint16_t tag) {
  const std::size_t directory = reader.thirtyTwo(4);
  if (!reader.has(directory, 2)) {
    return std::nullopt;
  }
  const std::size_t entries = reader.sixteen(directory);
  for (std::size_t entry = 0; entry < entries; ++entry) {
    const std::size_t position = directory + 2 + entry * DIRECTORY_ENTRY_BYTES;
    if (!reader.has(position, DIRECTORY_ENTRY_BYTES)) {
      return std::nullopt;
    }
    if (reader.sixteen(position) == tag) {
      return position;
    }
  }
  return std::nullopt;
}

// The value of a SHORT or LONG entry of the first image directory; none when it is absent.
std::optional<std::uint32_t> firstDirectoryValue(const std::uint8_t* tiff, std::size_t size,
                                                 std::uint16_t tag) {
  if (!isTiffOrder(tiff, size)) {
    return std::nullopt;
  }
  const TiffReader reader(tiff, size, tiff[0] == 'I');
  const auto position = firstDirectoryEntry(reader, tag);
  if (!position) {
    return std::nullopt;
  }
  const std::uint16_t type = reader.sixteen(*position + 2);
  if (type == SHORT_TYPE) {
    return reader.sixteen(*position + 8);
  }
  if (type == LONG_TYPE) {
    return reader.thirtyTwo(*position + 8);
  }
  return std::nullopt;
}

// The bytes of an UNDEFINED or BYTE entry of the first image directory longer than four bytes
// (stored at the offset the entry gives); empty when it is absent or out of the file.
std::vector<std::uint8_t> firstDirectoryBytes(const std::uint8_t* tiff, std::size_t size,
                                              std::uint16_t tag) {
  if (!isTiffOrder(tiff, size)) {
    return {};
  }
  const TiffReader reader(tiff, size, tiff[0] == 'I');
  const auto position = firstDirectoryEntry(reader, tag);
  if (!position) {
    return {};
  }
  const std::size_t count = reader.thirtyTwo(*position + 4);
  const std::size_t offset = reader.thirtyTwo(*position + 8);
  if (count <= 4 || !reader.has(offset, count)) {
    return {};
  }
  return {tiff + offset, tiff + offset + count};
}

std::uint32_t bigEndian32(const std::vector<std::uint8_t>& bytes, std::size_t position) {
  return (std::uint32_t{bytes[position]} << 24U) | (std::uint32_t{bytes[position + 1]} << 16U) |
         (std::uint32_t{bytes[position + 2]} << 8U) | std::uint32_t{bytes[position + 3]};
}

std::optional<cv::Size> sizeOf(std::uint64_t width, std::uint64_t height) {
  constexpr std::uint64_t LARGEST_SIDE = 1U << 30U;
  if (width == 0 || height == 0 || width > LARGEST_SIDE || height > LARGEST_SIDE) {
    return std::nullopt;
  }
  return cv::Size(static_cast<int>(width), static_cast<int>(height));
}

std::optional<cv::Size> webpImageSize(const std::vector<std::uint8_t>& bytes) {
  constexpr std::size_t CHUNK = 12;
  constexpr std::size_t PAYLOAD = CHUNK + 8;
  if (bytes.size() < PAYLOAD + 10) {
    return std::nullopt;
  }
  const auto littleEndian24 = [&bytes](std::size_t position) {
    return std::uint32_t{bytes[position]} | (std::uint32_t{bytes[position + 1]} << 8U) |
           (std::uint32_t{bytes[position + 2]} << 16U);
  };
  if (startsWith(bytes, CHUNK, "VP8X")) {
    return sizeOf(littleEndian24(PAYLOAD + 4) + 1U, littleEndian24(PAYLOAD + 7) + 1U);
  }
  if (startsWith(bytes, CHUNK, "VP8L")) {
    const std::uint32_t bits = littleEndian32(bytes, PAYLOAD + 1);
    return sizeOf((bits & 0x3FFFU) + 1U, ((bits >> 14U) & 0x3FFFU) + 1U);
  }
  if (startsWith(bytes, CHUNK, "VP8 ")) {
    const std::uint32_t width = bytes[PAYLOAD + 6] | (std::uint32_t{bytes[PAYLOAD + 7]} << 8U);
    const std::uint32_t height = bytes[PAYLOAD + 8] | (std::uint32_t{bytes[PAYLOAD + 9]} << 8U);
    return sizeOf(width & 0x3FFFU, height & 0x3FFFU);
  }
  return std::nullopt;
}

}  // namespace

std::optional<cv::Size> declaredImageSize(const std::vector<std::uint8_t>& bytes) {
  constexpr std::size_t PNG_HEADER_END = 24;
  if (startsWith(bytes, 1, "PNG") && startsWith(bytes, 12, "IHDR") &&
      bytes.size() >= PNG_HEADER_END) {
    return sizeOf(bigEndian32(bytes, 16), bigEndian32(bytes, 20));
  }
  if (isWebp(bytes)) {
    return webpImageSize(bytes);
  }
  if (isTiffOrder(bytes.data(), bytes.size())) {
    const auto width = firstDirectoryValue(bytes.data(), bytes.size(), WIDTH_TAG);
    const auto height = firstDirectoryValue(bytes.data(), bytes.size(), HEIGHT_TAG);
    if (width && height) {
      return sizeOf(*width, *height);
    }
  }
  return std::nullopt;
}

int orientationOfExif(const std::uint8_t* tiff, std::size_t size) {
  const auto orientation = firstDirectoryValue(tiff, size, ORIENTATION_TAG);
  return orientation && *orientation >= 1 && *orientation <= 8 ? static_cast<int>(*orientation) : 1;
}

bool isWebp(const std::vector<std::uint8_t>& bytes) {
  return startsWith(bytes, 0, "RIFF") && startsWith(bytes, 8, "WEBP");
}

// Chunks follow the 12-byte file header: a four-character code, a little-endian length and the
// payload, padded to an even length.
int orientationOfWebp(const std::vector<std::uint8_t>& bytes) {
  if (!isWebp(bytes)) {
    return 1;
  }
  std::size_t position = 12;
  while (position + 8 <= bytes.size()) {
    const std::size_t length = littleEndian32(bytes, position + 4);
    const std::size_t payload = position + 8;
    if (length > bytes.size() - payload) {
      return 1;
    }
    if (startsWith(bytes, position, "EXIF")) {
      // Some writers keep the "Exif\0\0" prefix of the JPEG segment.
      const std::size_t skipped = startsWith(bytes, payload, "Exif") && length >= 6 ? 6 : 0;
      return orientationOfExif(bytes.data() + payload + skipped, length - skipped);
    }
    position = payload + length + (length % 2);
  }
  return 1;
}

cv::Mat upright(const cv::Mat& image, int orientation) {
  cv::Mat result;
  switch (orientation) {
    case 2:
      cv::flip(image, result, 1);
      return result;
    case 3:
      cv::rotate(image, result, cv::ROTATE_180);
      return result;
    case 4:
      cv::flip(image, result, 0);
      return result;
    case 5:
      cv::transpose(image, result);
      return result;
    case 6:
      cv::rotate(image, result, cv::ROTATE_90_CLOCKWISE);
      return result;
    case 7:
      cv::transpose(image, result);
      cv::flip(result, result, -1);
      return result;
    case 8:
      cv::rotate(image, result, cv::ROTATE_90_COUNTERCLOCKWISE);
      return result;
    default:
      return image;
  }
}

bool isDng(const std::vector<std::uint8_t>& bytes) {
  if (!isTiffOrder(bytes.data(), bytes.size())) {
    return false;
  }
  const TiffReader reader(bytes.data(), bytes.size(), bytes[0] == 'I');
  return firstDirectoryEntry(reader, DNG_VERSION_TAG).has_value();
}

namespace {

// A PNG file's iCCP chunk holds the profile's name, a zero byte, the compression method (0,
// deflate) and the compressed profile.
std::vector<std::uint8_t> pngColourProfile(const std::vector<std::uint8_t>& bytes) {
  constexpr std::size_t LARGEST_PROFILE = 64U << 20U;
  std::size_t position = 8;
  while (position + 12 <= bytes.size()) {
    const std::size_t length = bigEndian32(bytes, position);
    const std::size_t data = position + 8;
    if (length > bytes.size() - data || startsWith(bytes, position + 4, "IDAT")) {
      return {};  // the profile comes before the pixels
    }
    if (startsWith(bytes, position + 4, "iCCP")) {
      const auto* begin = bytes.data() + data;
      const auto* name = static_cast<const std::uint8_t*>(std::memchr(begin, 0, length));
      if (name == nullptr || name + 2 > begin + length) {
        return {};
      }
      const auto* compressed = name + 2;
      const auto compressedLength = static_cast<uLong>(begin + length - compressed);
      // The profile's own header gives its size.
      std::vector<std::uint8_t> header(4);
      uLongf headerLength = 4;
      uLong consumed = compressedLength;
      uncompress2(header.data(), &headerLength, compressed, &consumed);
      if (headerLength != 4) {
        return {};
      }
      uLongf profileLength = bigEndian32(header, 0);
      if (profileLength < 128 || profileLength > LARGEST_PROFILE) {
        return {};
      }
      std::vector<std::uint8_t> profile(profileLength);
      consumed = compressedLength;
      if (uncompress2(profile.data(), &profileLength, compressed, &consumed) != Z_OK) {
        return {};
      }
      profile.resize(profileLength);
      return profile;
    }
    position = data + length + 4;
  }
  return {};
}

std::vector<std::uint8_t> webpColourProfile(const std::vector<std::uint8_t>& bytes) {
  std::size_t position = 12;
  while (position + 8 <= bytes.size()) {
    const std::size_t length = littleEndian32(bytes, position + 4);
    const std::size_t payload = position + 8;
    if (length > bytes.size() - payload) {
      return {};
    }
    if (startsWith(bytes, position, "ICCP")) {
      return {bytes.begin() + static_cast<std::ptrdiff_t>(payload),
              bytes.begin() + static_cast<std::ptrdiff_t>(payload + length)};
    }
    position = payload + length + (length % 2);
  }
  return {};
}

}  // namespace

std::vector<std::uint8_t> colourProfileOf(const std::vector<std::uint8_t>& bytes) {
  if (startsWith(bytes, 1, "PNG")) {
    return pngColourProfile(bytes);
  }
  if (isWebp(bytes)) {
    return webpColourProfile(bytes);
  }
  return firstDirectoryBytes(bytes.data(), bytes.size(), ICC_PROFILE_TAG);
}

namespace {

// A PNG file's EXIF block is its eXIf chunk, TIFF-structured like a JPEG's.
int orientationOfPng(const std::vector<std::uint8_t>& bytes) {
  std::size_t position = 8;
  while (position + 12 <= bytes.size()) {
    const std::size_t length = bigEndian32(bytes, position);
    const std::size_t data = position + 8;
    if (length > bytes.size() - data) {
      return 1;
    }
    if (startsWith(bytes, position + 4, "eXIf")) {
      return orientationOfExif(bytes.data() + data, length);
    }
    position = data + length + 4;
  }
  return 1;
}

}  // namespace

int orientationOfFile(const std::vector<std::uint8_t>& bytes) {
  if (startsWith(bytes, 1, "PNG")) {
    return orientationOfPng(bytes);
  }
  if (isWebp(bytes)) {
    return orientationOfWebp(bytes);
  }
  return orientationOfExif(bytes.data(), bytes.size());
}

}  // namespace vyr::host
