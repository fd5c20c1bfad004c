// PNG files, decoded by OpenCV's codecs once their chunks were checked here; their EXIF
// orientation and ICC profile are read here.
#include "ImageCodecs.hpp"
#include "decode/FileBytes.hpp"
#include "decode/ImageFormats.hpp"
#include "decode/ImageMetadata.hpp"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>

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

// The data of the first chunk of `type` before the pixels, as a position and a length; none when
// there is none. Called once the chunks were checked.
std::optional<std::pair<std::size_t, std::size_t>> chunkBeforePixels(
    const std::vector<std::uint8_t>& bytes, const char* type) {
  std::size_t position = 8;
  while (position + 12 <= bytes.size() && !startsWith(bytes, position + 4, "IDAT")) {
    const std::size_t length = bigEndian32(bytes, position);
    if (startsWith(bytes, position + 4, type)) {
      return std::make_pair(position + 8, length);
    }
    position += 12 + length;
  }
  return std::nullopt;
}

// The EXIF block is the eXIf chunk, TIFF-structured like a JPEG file's.
int pngOrientation(const std::vector<std::uint8_t>& bytes) {
  const auto exif = chunkBeforePixels(bytes, "eXIf");
  return exif ? orientationOfExif(bytes.data() + exif->first, exif->second) : 1;
}

// The iCCP chunk holds the profile's name, a zero byte, the compression method (0, deflate) and
// the compressed profile, whose own header gives its size.
std::vector<std::uint8_t> pngColourProfile(const std::vector<std::uint8_t>& bytes) {
  constexpr std::size_t LARGEST_PROFILE = 64U << 20U;
  constexpr uLongf PROFILE_HEADER_BYTES = 128;
  const auto chunk = chunkBeforePixels(bytes, "iCCP");
  if (!chunk) {
    return {};
  }
  const std::uint8_t* begin = bytes.data() + chunk->first;
  const std::uint8_t* end = begin + chunk->second;
  const auto* nameEnd = static_cast<const std::uint8_t*>(std::memchr(begin, 0, chunk->second));
  if (nameEnd == nullptr || end - nameEnd < 2) {
    return {};
  }
  const std::uint8_t* compressed = nameEnd + 2;
  const auto compressedLength = static_cast<uLong>(end - compressed);
  std::vector<std::uint8_t> header(PROFILE_HEADER_BYTES);
  uLongf headerLength = PROFILE_HEADER_BYTES;
  uLong consumed = compressedLength;
  // Only part of the profile fits: zlib then says the buffer is short, which is expected.
  uncompress2(header.data(), &headerLength, compressed, &consumed);
  if (headerLength != PROFILE_HEADER_BYTES) {
    return {};
  }
  uLongf profileLength = bigEndian32(header, 0);
  if (profileLength < PROFILE_HEADER_BYTES || profileLength > LARGEST_PROFILE) {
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

DecodedImage decodePngFile(const std::vector<std::uint8_t>& bytes,
                           const std::optional<cv::Size>& /*leastSize*/) {
  if (const auto declared = pngImageSize(bytes)) {
    requireDecodableSize(*declared);
  }
  checkPngChunks(bytes);
  return {
      upright(decodeWithImageCodecs(bytes), pngOrientation(bytes)), pngColourProfile(bytes), {}};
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
