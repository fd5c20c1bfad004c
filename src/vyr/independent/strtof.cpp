#include <vyr/independent/strtof.hpp>

#include <cstdlib>
#include <locale>
#include <sstream>

#include <vyr/independent/punct_facet.hpp>

namespace vyr::independent {

float strtof(const char* text, bool useLocaleIndependentParsing) {
  if (!useLocaleIndependentParsing) {
    return std::strtof(text, nullptr);
  }
  std::istringstream stream(text);
  // Only the number punctuation is replaced, so everything else the host set globally applies.
  stream.imbue(std::locale(std::locale(), new punct_facet<char, '.'>()));
  float value = 0.0F;
  stream >> value;
  return value;
}

}  // namespace vyr::independent
