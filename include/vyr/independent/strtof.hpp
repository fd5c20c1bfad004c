#pragma once

#include <vyr/Export.hpp>

// Failures: none; text without a number reads as 0.

namespace vyr::independent {

/// Reads a float from the start of `text`. With `useLocaleIndependentParsing` the decimal point
/// is '.' whatever the global locale says, leading white space is skipped, reading stops at the
/// first character that cannot continue the number, and text without a number gives 0.
/// Without it, this is the C library's strtof under the current C locale.
VYR_EXPORT float strtof(const char* text, bool useLocaleIndependentParsing);

}  // namespace vyr::independent
