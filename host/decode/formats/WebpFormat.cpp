// WebP files, decoded by OpenCV's codecs; their EXIF orientation and ICC profile are read here.
#include "ImageCodecs.hpp"
#include "decode/FileBytes.hpp"
#include "decode/ImageFormats.hpp"
#include "decode/ImageMetadata.hpp"

#include <utility>

namespace vyr::host {

namespace {

// Chunks follow the 12-byte file header: a four-character code, a little-endian length and the
// payload, padded to an even length.
constexpr std::size_t FIRST_CHUNK = 12;

bool hasWebpSignature(const std::vector<std::uint8_t>& bytes) {
  return startsWith(bytes, 0, "RIFF") && startsWith(bytes, 8, "WEBP");
}

// The canvas of an extended file, else the frame of a lossless or a lossy one.
std::optional<cv::Size> webpImageSize(const std::vector<std::uint8_t>& bytes) {
  constexpr std::size_t PAYLOAD = FIRST_CHUNK + 8;
  if (bytes.size() < PAYLOAD + 10) {
    return std::nullopt;
  }
  const auto littleEndian24 = [&bytes](std::size_t position) {
    return std::uint32_t{bytes[position]} | (std::uint32_t{bytes[position + 1]} << 8U) |
           (std::uint32_t{bytes[position + 2]} << 16U);
  };
  if (startsWith(bytes, FIRST_CHUNK, "VP8X")) {
    return declaredSize(littleEndian24(PAYLOAD + 4) + 1U, littleEndian24(PAYLOAD + 7) + 1U);
  }
  if (startsWith(bytes, FIRST_CHUNK, "VP8L")) {
    const std::uint32_t bits = littleEndian32(bytes, PAYLOAD + 1);
    return declaredSize((bits & 0x3FFFU) + 1U, ((bits >> 14U) & 0x3FFFU) + 1U);
  }
  if (startsWith(bytes, FIRST_CHUNK, "VP8 ")) {
    const std::uint32_t width = bytes[PAYLOAD + 6] | (std::uint32_t{bytes[PAYLOAD + 7]} << 8U);
    const std::uint32_t height = bytes[PAYLOAD + 8] | (std::uint32_t{bytes[PAYLOAD + 9]} << 8U);
    return declaredSize(width & 0x3FFFU, height & 0x3FFFU);
  }
  return std::nullopt;
}

// The position and length of the payload of the first chunk of `type`; none when there is none.
std::optional<std::pair<std::size_t, std::size_t>> chunkPayload(
    const std::vector<std::uint8_t>& bytes, const char* type) {
  std::size_t position = FIRST_CHUNK;
  while (position + 8 <= bytes.size()) {
    const std::size_t length = littleEndian32(bytes, position + 4);
    const std::size_t payload = position + 8;
    if (length > bytes.size() - payload) {
      return std::nullopt;
    }
    if (startsWith(bytes, position, type)) {
      return std::make_pair(payload, length);
    }
    position = payload + length + (length % 2);
  }
  return std::nullopt;
}

// The orientation of the "EXIF" chunk; 1 when there is none.
int webpOrientation(const std::vector<std::uint8_t>& bytes) {
  const auto exif = chunkPayload(bytes, "EXIF");
  if (!exif) {
    return 1;
  }
  const auto [payload, length] = *exif;
  // Some writers keep the "Exif\0\0" prefix of the JPEG segment.
  const std::size_t skipped = startsWith(bytes, payload, "Exif") && length >= 6 ? 6 : 0;
  return orientationOfExif(bytes.data() + payload + skipped, length - skipped);
}

std::vector<std::uint8_t> webpColourProfile(const std::vector<std::uint8_t>& bytes) {
  const auto profile = chunkPayload(bytes, "ICCP");
  if (!profile) {
    return {};
  }
  const auto begin = bytes.begin() + static_cast<std::ptrdiff_t>(profile->first);
  return {begin, begin + static_cast<std::ptrdiff_t>(profile->second)};
}

DecodedImage decodeWebpFile(const std::vector<std::uint8_t>& bytes,
                            const std::optional<cv::Size>& /*leastSize*/) {
  if (const auto declared = webpImageSize(bytes)) {
    requireDecodableSize(*declared);
  }
  return {
      upright(decodeWithImageCodecs(bytes), webpOrientation(bytes)), webpColourProfile(bytes), {}};
}

// The RGBA buffer of the decoder and its BGR copy.
std::uint64_t webpWorkingSet(const std::vector<std::uint8_t>& bytes,
                             const std::optional<cv::Size>& /*leastSize*/) {
  return wholeDecodingWorkingSet(webpImageSize(bytes));
}

}  // namespace

ImageFormat webpFormat() {
  return {"WebP", {".webp"}, &hasWebpSignature, &decodeWebpFile, &webpWorkingSet};
}

}  // namespace vyr::host
