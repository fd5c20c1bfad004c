/*
 * Parses a float either by the C library's current locale or with '.' fixed as decimal point.
 */
#include <vyr/independent/strtof.hpp>

#include <cstdlib>

#include "vyr/independent/PointDecimalFloatReader.hpp"

namespace vyr::independent {

float strtof(const char* text, bool useLocaleIndependentParsing) {
  if (!useLocaleIndependentParsing) {
    return std::strtof(text, nullptr);
  }
  // The temporary reader picks up the global locale anew on each call, so later locale changes are
  // respected.
  return PointDecimalFloatReader().read(text);
}

}  // namespace vyr::independent
