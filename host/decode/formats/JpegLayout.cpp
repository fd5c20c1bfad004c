#include "JpegLayout.hpp"

#include <algorithm>
#include <cstring>

namespace vyr::host {

namespace {

constexpr std::uint8_t MARKER_PREFIX = 0xFF;
constexpr std::uint8_t START_OF_SCAN = 0xDA;
constexpr std::uint8_t END_OF_IMAGE = 0xD9;

// 0xC0 to 0xCF start a frame, except the three codes of that range that mean something else.
bool isStartOfFrame(std::uint8_t marker) {
  constexpr std::uint8_t DEFINE_HUFFMAN_TABLES = 0xC4;
  constexpr std::uint8_t RESERVED_EXTENSION = 0xC8;
  constexpr std::uint8_t DEFINE_ARITHMETIC_CONDITIONING = 0xCC;
  return marker >= 0xC0 && marker <= 0xCF && marker != DEFINE_HUFFMAN_TABLES &&
         marker != RESERVED_EXTENSION && marker != DEFINE_ARITHMETIC_CONDITIONING;
}

std::size_t bigEndian16(const std::vector<std::uint8_t>& bytes, std::size_t position) {
  return (std::size_t{bytes[position]} << 8U) | bytes[position + 1];
}

bool containsEndOfImage(const std::vector<std::uint8_t>& bytes, std::size_t from) {
  const std::uint8_t* const end = bytes.data() + bytes.size();
  const std::uint8_t* next = bytes.data() + std::min(from, bytes.size());
  while (next < end) {
    const auto* marker = static_cast<const std::uint8_t*>(
        std::memchr(next, MARKER_PREFIX, static_cast<std::size_t>(end - next)));
    if (marker == nullptr || marker + 1 >= end) {
      return false;
    }
    if (marker[1] == END_OF_IMAGE) {
      return true;
    }
    next = marker + 1;
  }
  return false;
}

// A frame header holds, after its length, the sample precision, the height and the width.
cv::Size frameSizeOf(const std::vector<std::uint8_t>& bytes, std::size_t segment,
                     std::size_t length) {
  constexpr std::size_t HEADER_BYTES = 2 + 1 + 2 + 2;
  if (length < HEADER_BYTES || segment + 2 + HEADER_BYTES > bytes.size()) {
    return {};
  }
  const auto height = static_cast<int>(bigEndian16(bytes, segment + 5));
  const auto width = static_cast<int>(bigEndian16(bytes, segment + 7));
  return height > 0 && width > 0 ? cv::Size(width, height) : cv::Size();
}

}  // namespace

// Entropy-coded data never holds the end marker (0xFF is always followed by a stuffed 0x00 or
// a restart marker there), so a complete file has one after the first scan starts; segments
// before the scan, such as an embedded thumbnail with markers of its own, are stepped over by
// their lengths.
JpegLayout readJpegLayout(const std::vector<std::uint8_t>& bytes) {
  JpegLayout layout;
  std::size_t position = 2;
  while (position + 4 <= bytes.size()) {
    if (bytes[position] != MARKER_PREFIX) {
      return layout;
    }
    const std::uint8_t marker = bytes[position + 1];
    if (marker == MARKER_PREFIX) {  // fill byte before a marker
      ++position;
      continue;
    }
    const std::size_t length = bigEndian16(bytes, position + 2);
    if (isStartOfFrame(marker) && layout.frameSize.empty()) {
      layout.frameSize = frameSizeOf(bytes, position, length);
      // The progressive frames: Huffman, then arithmetic coded, each plain and differential.
      layout.progressive = marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
    }
    if (marker == START_OF_SCAN) {
      layout.complete = containsEndOfImage(bytes, position + 2 + length);
      return layout;
    }
    position += 2 + length;
  }
  return layout;
}

}  // namespace vyr::host
