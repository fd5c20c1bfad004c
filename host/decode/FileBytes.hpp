#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace vyr::host {

// Numbers and tags read out of a file's bytes by the format decoders. The callers check that the
// bytes they read are there.

inline std::uint32_t bigEndian32(const std::vector<std::uint8_t>& bytes, std::size_t position) {
  return (std::uint32_t{bytes[position]} << 24U) | (std::uint32_t{bytes[position + 1]} << 16U) |
         (std::uint32_t{bytes[position + 2]} << 8U) | std::uint32_t{bytes[position + 3]};
}

inline std::uint32_t littleEndian32(const std::vector<std::uint8_t>& bytes, std::size_t position) {
  return std::uint32_t{bytes[position]} | (std::uint32_t{bytes[position + 1]} << 8U) |
         (std::uint32_t{bytes[position + 2]} << 16U) | (std::uint32_t{bytes[position + 3]} << 24U);
}

/// Whether `text` stands at `position`; false where the bytes end before it does.
inline bool startsWith(const std::vector<std::uint8_t>& bytes, std::size_t position,
                       const char* text) {
  const std::size_t length = std::strlen(text);
  return position <= bytes.size() && length <= bytes.size() - position &&
         std::memcmp(bytes.data() + position, text, length) == 0;
}

}  // namespace vyr::host
