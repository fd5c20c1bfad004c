/*
 * Measures text in terminal columns by decoding it one UTF-8 character at a time and looking each
 * code point up in two range tables. A byte that does not start a well-formed sequence counts as
 * one column and is stepped over alone, so any byte string gets a width.
 */
#include "DisplayWidth.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <utility>

namespace vyr::host {

namespace {

using Range = std::pair<char32_t, char32_t>;

// Combining marks and zero-width characters, which take no column of their own.
constexpr std::array<Range, 9> ZERO_WIDTH = {{{0x0300, 0x036F},
                                              {0x0483, 0x0489},
                                              {0x0591, 0x05BD},
                                              {0x1AB0, 0x1AFF},
                                              {0x1DC0, 0x1DFF},
                                              {0x200B, 0x200F},
                                              {0x20D0, 0x20FF},
                                              {0xFE00, 0xFE0F},
                                              {0xFE20, 0xFE2F}}};

// East Asian wide and full-width characters and the emoji blocks, two columns each.
constexpr std::array<Range, 15> WIDE = {{{0x1100, 0x115F},
                                         {0x2E80, 0x303E},
                                         {0x3041, 0x33FF},
                                         {0x3400, 0x4DBF},
                                         {0x4E00, 0x9FFF},
                                         {0xA000, 0xA4CF},
                                         {0xAC00, 0xD7A3},
                                         {0xF900, 0xFAFF},
                                         {0xFE30, 0xFE4F},
                                         {0xFF00, 0xFF60},
                                         {0xFFE0, 0xFFE6},
                                         {0x1F300, 0x1F64F},
                                         {0x1F900, 0x1F9FF},
                                         {0x20000, 0x2FFFD},
                                         {0x30000, 0x3FFFD}}};

// Both ends of a range belong to it. The search is linear and stops at the first match, so the
// tables need not be sorted for it.
template <std::size_t COUNT>
bool within(const std::array<Range, COUNT>& ranges, char32_t code) {
  return std::any_of(ranges.begin(), ranges.end(), [code](const Range& range) {
    return range.first <= code && code <= range.second;
  });
}

// The character that starts at `position` and how many bytes it takes, or nothing when the
// bytes there are not a well-formed UTF-8 sequence.
std::optional<std::pair<char32_t, std::size_t>> decodeAt(const std::string& text,
                                                         std::size_t position) {
  // The position must lie inside the text. The lead byte's high bits give the length and its low
  // bits the start of the code: E4 B8 AD has lead E4, so three bytes starting from 4; adding B8
  // gives 0x138, and adding AD gives 0x4E2D.
  const auto lead = static_cast<std::uint8_t>(text[position]);
  std::size_t length = 0;
  char32_t code = 0;
  if (lead < 0x80U) {
    return std::make_pair(char32_t{lead}, std::size_t{1});
  }
  if ((lead & 0xE0U) == 0xC0U) {
    length = 2;
    code = lead & 0x1FU;
  } else if ((lead & 0xF0U) == 0xE0U) {
    length = 3;
    code = lead & 0x0FU;
  } else if ((lead & 0xF8U) == 0xF0U) {
    length = 4;
    code = lead & 0x07U;
  } else {
    // Either a continuation byte with no lead before it or a byte from F8 up, which starts no
    // UTF-8 sequence.
    return std::nullopt;
  }
  // A sequence cut off by the end of the text is refused before its missing bytes are read.
  if (position + length > text.size()) {
    return std::nullopt;
  }
  for (std::size_t index = 1; index < length; ++index) {
    const auto next = static_cast<std::uint8_t>(text[position + index]);
    // Continuation bytes have the form 10xxxxxx; each adds its low six bits to the code.
    if ((next & 0xC0U) != 0x80U) {
      return std::nullopt;
    }
    code = (code << 6U) | (next & 0x3FU);
  }
  // Indexed by length, the smallest code that needs so many bytes; the first two entries are
  // fillers, as length is at least 2 here. Longer spellings are refused: C0 80 decodes to 0, below
  // 0x80. So are the surrogates and codes past 0x10FFFF.
  constexpr std::array<char32_t, 5> LEAST = {0, 0, 0x80, 0x800, 0x10000};
  if (code < LEAST[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
    return std::nullopt;
  }
  return std::make_pair(code, length);
}

}  // namespace

std::size_t displayWidth(const std::string& text) {
  std::size_t width = 0;
  for (std::size_t position = 0; position < text.size();) {
    const auto decoded = decodeAt(text, position);
    if (!decoded) {
      // Moving on by a single byte lets a valid character right after a broken one still be
      // recognised.
      ++width;
      ++position;
      continue;
    }
    const char32_t code = decoded->first;
    // An "e" followed by the combining accent 0x0301 gives 1 + 0 columns, and 0x4E2D gives 2.
    // Control characters count as one, so text that may hold them has to be escaped before it is
    // measured.
    width += within(ZERO_WIDTH, code) ? 0 : within(WIDE, code) ? 2 : 1;
    position += decoded->second;
  }
  return width;
}

}  // namespace vyr::host
