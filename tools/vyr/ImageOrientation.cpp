/*
 * Finds the EXIF orientation in a TIFF-structured block or in the chunks of a WebP file, and
 * applies such an orientation to a decoded image. The WebP search only locates the block and hands
 * it to the same directory search that serves a bare EXIF block. An orientation that is absent,
 * out of range or unreadable becomes 1, for which the image is returned as it stands.
 */
#include "ImageOrientation.hpp"

#include <cstring>

namespace vyr::host {

namespace {

constexpr std::uint16_t ORIENTATION_TAG = 0x0112;
constexpr std::uint16_t SHORT_TYPE = 3;
constexpr std::size_t DIRECTORY_ENTRY_BYTES = 12;

// Holds a pointer to the caller's bytes without owning them, so the buffer must outlive the
// reader. Positions count from the byte-order mark, as the offsets inside the block do.
class TiffReader {
 public:
  TiffReader(const std::uint8_t* bytes, std::size_t size, bool littleEndian)
      : bytes(bytes), size(size), littleEndian(littleEndian) {}

  // Must hold for a range before its numbers are read, since the readers below index the bytes
  // directly. Comparing with what remains avoids an overflowing sum.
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
    // The two halves swap places with the byte order, while sixteen() settles the order within
    // each half.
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

}  // namespace

int orientationOfExif(const std::uint8_t* tiff, std::size_t size) {
  // The length test comes first and covers the mark and the offset at byte 4, which is read
  // without a further check.
  if (size < 8 || !((tiff[0] == 'I' && tiff[1] == 'I') || (tiff[0] == 'M' && tiff[1] == 'M'))) {
    return 1;
  }
  const TiffReader reader(tiff, size, tiff[0] == 'I');
  const std::size_t directory = reader.thirtyTwo(4);
  if (!reader.has(directory, 2)) {
    return 1;
  }
  const std::size_t entries = reader.sixteen(directory);
  for (std::size_t entry = 0; entry < entries; ++entry) {
    const std::size_t position = directory + 2 + entry * DIRECTORY_ENTRY_BYTES;
    // The entry count is taken from the data, so a block cut short may promise more entries than
    // it holds; the search stops at the first incomplete one.
    if (!reader.has(position, DIRECTORY_ENTRY_BYTES)) {
      return 1;
    }
    // Tag and type must both match; an entry with the tag but another type is passed over and the
    // search goes on.
    if (reader.sixteen(position) == ORIENTATION_TAG && reader.sixteen(position + 2) == SHORT_TYPE) {
      const int orientation = reader.sixteen(position + 8);
      return orientation >= 1 && orientation <= 8 ? orientation : 1;
    }
  }
  return 1;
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
  // A chunk header takes 8 bytes; fewer left over at the end cannot hold another chunk.
  while (position + 8 <= bytes.size()) {
    const std::size_t length = littleEndian32(bytes, position + 4);
    const std::size_t payload = position + 8;
    // After this test the payload lies wholly inside the file, so the pointer and length passed on
    // below stay within the buffer.
    if (length > bytes.size() - payload) {
      return 1;
    }
    if (startsWith(bytes, position, "EXIF")) {
      // Some writers keep the "Exif\0\0" prefix of the JPEG segment.
      const std::size_t skipped = startsWith(bytes, payload, "Exif") && length >= 6 ? 6 : 0;
      return orientationOfExif(bytes.data() + payload + skipped, length - skipped);
    }
    // The stored length leaves out the padding byte, so an odd length needs one more step to reach
    // the next header.
    position = payload + length + (length % 2);
  }
  return 1;
}

// Values 2 and 4 mirror, 3 turns by half, 6 and 8 turn by a quarter, and 5 and 7 mirror across a
// diagonal. The last four exchange rows and columns, so callers must take the size from the
// result.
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
      // The transpose alone is orientation 5; the flip of both axes that follows makes it 7. For a
      // 2 x 3 image, the pixel at row 0, column 2 moves to row 2, column 0, then to row 0, column
      // 1.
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

}  // namespace vyr::host
