#pragma once

#include <cstddef>
#include <istream>
#include <string>

// Pieces of region text whose size the text itself declares. The archive library would allocate
// what a declared size asks for before reading; these read the size, refuse one that the rest of
// the text cannot hold and never allocate ahead of the text actually read. A refusal sets the
// stream's failbit, which the archive reports as its input stream error.
namespace vyr::algorithms::segmentation::bounded_text {

/// A string written as its length, one separator and its bytes.
struct BoundedString {
  std::string& value;
};
std::istream& operator>>(std::istream& in, BoundedString& text);

/// The number of corners of a point list, each of which takes at least four characters of text
/// (two one-character numbers, each after a separator).
struct CornerCount {
  std::size_t value = 0;
};
std::istream& operator>>(std::istream& in, CornerCount& count);

}  // namespace vyr::algorithms::segmentation::bounded_text
