#include "vyr/algorithms/segmentation/BoundedTextReading.hpp"

#include <algorithm>
#include <optional>

namespace vyr::algorithms::segmentation::bounded_text {

namespace {

constexpr std::size_t MINIMUM_CHARACTERS_PER_CORNER = 4;
// Bytes of a string are read in pieces of this size, so that a stream that cannot tell its
// length still gets no allocation far beyond what it delivered.
constexpr std::size_t READ_PIECE = 64 * 1024;

/// The characters left in the stream, when it can tell (a seekable stream).
std::optional<std::size_t> remainingCharacters(std::istream& in) {
  std::streambuf* buffer = in.rdbuf();
  const std::streampos unknown(std::streamoff(-1));
  const std::streampos here = buffer->pubseekoff(0, std::ios_base::cur, std::ios_base::in);
  if (here == unknown) {
    return std::nullopt;
  }
  const std::streampos end = buffer->pubseekoff(0, std::ios_base::end, std::ios_base::in);
  buffer->pubseekpos(here, std::ios_base::in);
  if (end == unknown || end < here) {
    return std::nullopt;
  }
  return static_cast<std::size_t>(end - here);
}

bool exceedsRemainingText(std::istream& in, std::size_t neededCharacters) {
  const std::optional<std::size_t> remaining = remainingCharacters(in);
  return remaining && neededCharacters > *remaining;
}

}  // namespace

std::istream& operator>>(std::istream& in, BoundedString& text) {
  std::size_t length = 0;
  if (!(in >> length)) {
    return in;
  }
  // The separator comes before the bytes; a length near the type's limit cannot be held anyway.
  if (length == static_cast<std::size_t>(-1) || exceedsRemainingText(in, length + 1)) {
    in.setstate(std::ios_base::failbit);
    return in;
  }
  in.get();
  std::string bytes;
  while (in && bytes.size() < length) {
    const std::size_t start = bytes.size();
    const std::size_t piece = std::min(length - start, READ_PIECE);
    bytes.resize(start + piece);
    in.read(&bytes[start], static_cast<std::streamsize>(piece));
  }
  if (in) {
    text.value = std::move(bytes);
  }
  return in;
}

std::istream& operator>>(std::istream& in, CornerCount& count) {
  std::size_t corners = 0;
  if (!(in >> corners)) {
    return in;
  }
  if (corners > static_cast<std::size_t>(-1) / MINIMUM_CHARACTERS_PER_CORNER ||
      exceedsRemainingText(in, corners * MINIMUM_CHARACTERS_PER_CORNER)) {
    in.setstate(std::ios_base::failbit);
    return in;
  }
  count.value = corners;
  return in;
}

}  // namespace vyr::algorithms::segmentation::bounded_text
