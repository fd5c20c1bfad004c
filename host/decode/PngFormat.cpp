// PNG files, decoded by OpenCV's codecs once their chunks were checked here.
#include "FileBytes.hpp"
#include "ImageCodecs.hpp"
#include "ImageFormats.hpp"

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <string>

#include <zlib.h>

namespace vyr::host {

namespace {

bool hasPngSignature(const std::vector<std::uint8_t>& bytes) {
  static constexpr std::uint8_t SIGNATURE[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  return bytes.size() >= sizeof SIGNATURE &&
         std::equal(std::begin(SIGNATURE), std::end(SIGNATURE), bytes.begin());
}

// The header chunk comes first, right after the signature.
std::optional<cv::Size> pngImageSize(const std::vector<std::uint8_t>& bytes) {
  constexpr std::size_t HEADER_END = 24;
  if (!startsWith(bytes, 12, "IHDR") || bytes.size() < HEADER_END) {
    return std::nullopt;
  }
  return declaredSize(bigEndian32(bytes, 16), bigEndian32(bytes, 20));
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

// OpenCV applies the EXIF orientation of PNG files itself.
cv::Mat decodePngFile(const std::vector<std::uint8_t>& bytes,
                      const std::optional<cv::Size>& /*leastSize*/) {
  if (const auto declared = pngImageSize(bytes)) {
    requireDecodableSize(*declared);
  }
  checkPngChunks(bytes);
  return decodeWithImageCodecs(bytes);
}

// The pixels at the file's own depth and channels, and the 8-bit copy.
std::uint64_t pngWorkingSet(const std::vector<std::uint8_t>& bytes,
                            const std::optional<cv::Size>& /*leastSize*/) {
  // The header chunk holds the bit depth at 24 and the colour type at 25.
  const auto declared = pngImageSize(bytes);
  if (!declared || bytes.size() <= 25) {
    return 0;
  }
  const std::uint64_t depth = bytes[24] == 16 ? 2 : 1;
  const std::uint64_t channels = bytes[25] == 0   ? 1   // grey
                                 : bytes[25] == 4 ? 2   // grey and alpha
                                 : bytes[25] == 6 ? 4   // RGBA
                                                  : 3;  // RGB or a palette
  constexpr std::uint64_t EIGHT_BIT_BYTES_PER_PIXEL = 3;
  return (depth * channels + EIGHT_BIT_BYTES_PER_PIXEL) * pixelCount(*declared);
}

}  // namespace

ImageFormat pngFormat() {
  return {"PNG", {".png"}, &hasPngSignature, &decodePngFile, &pngWorkingSet};
}

}  // namespace vyr::host
