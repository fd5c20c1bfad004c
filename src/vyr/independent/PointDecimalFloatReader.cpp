#include "vyr/independent/PointDecimalFloatReader.hpp"

#include <locale>

#include <vyr/independent/punct_facet.hpp>

namespace vyr::independent {

PointDecimalFloatReader::PointDecimalFloatReader() {
  // Only the number punctuation is replaced, so everything else the host set globally applies.
  stream.imbue(std::locale(std::locale(), new punct_facet<char, '.'>()));
}

float PointDecimalFloatReader::read(const char* text) {
  stream.clear();
  stream.str(text);
  float value = 0.0F;
  stream >> value;
  return value;
}

}  // namespace vyr::independent
