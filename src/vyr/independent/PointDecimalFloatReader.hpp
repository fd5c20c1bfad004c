#pragma once

#include <sstream>

namespace vyr::independent {

// Reads floats with '.' as decimal point under whatever global locale is installed. Building
// the locale and the stream costs far more than reading one number, so a caller with many
// numbers (the tag definition parser) keeps one reader for all of them. One thread at a time.
class PointDecimalFloatReader {
 public:
  // Takes the global locale of this moment with its number punctuation replaced.
  PointDecimalFloatReader();

  // The number at the start of `text` after white space, read by formatted stream input: it
  // ends at the first character that cannot continue it, and text without a number gives 0.
  float read(const char* text);

 private:
  std::istringstream stream;
};

}  // namespace vyr::independent
