/*
 * Reads single facts out of a TIFF structure held in memory and turns decoded pixels by the
 * orientation found there. Each reading function first checks the header with isTiffOrder, then
 * builds a TiffReader in the byte order that the first byte names and searches the first image
 * directory for one tag. TiffReader's reads do not check bounds themselves, so the code asks has
 * first or relies on the eight header bytes. Bytes that cannot be followed give an absent value,
 * an empty profile or orientation 1 instead of an exception.
 */
#include "ImageMetadata.hpp"

#include "ImageFormats.hpp"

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

// Holds a bare pointer into the caller's bytes, so it must not outlive them.
class TiffReader {
 public:
  TiffReader(const std::uint8_t* bytes, std::size_t size, bool littleEndian)
      : bytes(bytes), size(size), littleEndian(littleEndian) {}

  bool has(std::size_t position, std::size_t count) const {
    // Subtracting after the first test avoids a sum that could wrap: with size 100, position 96
    // and count 12, the second test is 12 <= 4 and fails.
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

// The position of the entry for `tag` in the first image directory; none when it is absent.
std::optional<std::size_t> firstDirectoryEntry(const TiffReader& reader, std::uint16_t tag) {
  // The header holds the directory's position at offset 4. This read relies on the eight bytes
  // that isTiffOrder requires, so callers must have checked that first.
  const std::size_t directory = reader.thirtyTwo(4);
  if (!reader.has(directory, 2)) {
    return std::nullopt;
  }
  const std::size_t entries = reader.sixteen(directory);
  for (std::size_t entry = 0; entry < entries; ++entry) {
    // The entries follow the two-byte count: with the directory at 8, entry 2 starts at 8 + 2 + 24
    // = 34.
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
    // A SHORT fills the first two of the four value bytes in either byte order. Big-endian 00 06
    // 00 00 read as a LONG would give 393216 instead of 6.
    return reader.sixteen(*position + 8);
  }
  if (type == LONG_TYPE) {
    return reader.thirtyTwo(*position + 8);
  }
  return std::nullopt;
}

}  // namespace

// The byte-order mark and the number 42 in that order.
bool isTiffOrder(const std::uint8_t* bytes, std::size_t size) {
  return size >= 8 && ((bytes[0] == 'I' && bytes[1] == 'I' && bytes[2] == 42 && bytes[3] == 0) ||
                       (bytes[0] == 'M' && bytes[1] == 'M' && bytes[2] == 0 && bytes[3] == 42));
}

std::optional<cv::Size> tiffImageSize(const std::uint8_t* tiff, std::size_t size) {
  const auto width = firstDirectoryValue(tiff, size, WIDTH_TAG);
  const auto height = firstDirectoryValue(tiff, size, HEIGHT_TAG);
  if (!width || !height) {
    return std::nullopt;
  }
  return declaredSize(*width, *height);
}

int orientationOfExif(const std::uint8_t* tiff, std::size_t size) {
  const auto orientation = firstDirectoryValue(tiff, size, ORIENTATION_TAG);
  return orientation && *orientation >= 1 && *orientation <= 8 ? static_cast<int>(*orientation) : 1;
}

// Orientations 5 to 8 swap width and height. Any value outside 2 to 8 returns a cv::Mat that
// shares its pixels with `image`, so writing to the result would change both.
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
      // Flipping both axes after the transpose mirrors the image across its other diagonal, which
      // is what sets 7 apart from 5.
      cv::flip(result, result, -1);
      return result;
    case 8:
      cv::rotate(image, result, cv::ROTATE_90_COUNTERCLOCKWISE);
      return result;
    default:
      return image;
  }
}

bool isDng(const std::uint8_t* tiff, std::size_t size) {
  return isTiffOrder(tiff, size) &&
         firstDirectoryEntry(TiffReader(tiff, size, tiff[0] == 'I'), DNG_VERSION_TAG).has_value();
}

// The profile is an UNDEFINED entry, longer than the four bytes an entry holds, so it is stored
// at the offset the entry gives.
std::vector<std::uint8_t> tiffColourProfile(const std::uint8_t* tiff, std::size_t size) {
  if (!isTiffOrder(tiff, size)) {
    return {};
  }
  const TiffReader reader(tiff, size, tiff[0] == 'I');
  const auto position = firstDirectoryEntry(reader, ICC_PROFILE_TAG);
  if (!position) {
    return {};
  }
  const std::size_t count = reader.thirtyTwo(*position + 4);
  const std::size_t offset = reader.thirtyTwo(*position + 8);
  // Up to four bytes would be stored in the entry itself, so the field read above would be data
  // and not an offset.
  if (count <= 4 || !reader.has(offset, count)) {
    return {};
  }
  return {tiff + offset, tiff + offset + count};
}

std::vector<std::uint8_t> withoutOrientation(const std::vector<std::uint8_t>& tiff) {
  std::vector<std::uint8_t> copy = tiff;
  if (!isTiffOrder(tiff.data(), tiff.size())) {
    return copy;
  }
  const bool littleEndian = tiff[0] == 'I';
  const auto position =
      firstDirectoryEntry(TiffReader(tiff.data(), tiff.size(), littleEndian), ORIENTATION_TAG);
  if (position &&
      TiffReader(tiff.data(), tiff.size(), littleEndian).sixteen(*position + 2) == SHORT_TYPE) {
    // The value 1 as a SHORT is 01 00 in little-endian order and 00 01 in big-endian. Both bytes
    // lie within the 12-byte entry that firstDirectoryEntry has already bounds-checked.
    copy[*position + 8] = littleEndian ? 1 : 0;
    copy[*position + 9] = littleEndian ? 0 : 1;
  }
  return copy;
}

}  // namespace vyr::host
