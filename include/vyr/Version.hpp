#pragma once

#include <vyr/Export.hpp>

// Failures: none.

namespace vyr {

/// The library's version, "major.minor.patch".
VYR_EXPORT const char* getVersion();

}  // namespace vyr
