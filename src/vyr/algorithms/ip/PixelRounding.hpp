#pragma once

#include <cmath>

namespace vyr::algorithms::ip {

/// The nearest integer, halves to even (the default floating-point rounding mode), so that
/// coordinates exactly between two pixels do not all drift the same way.
inline int roundHalfToEven(float value) { return static_cast<int>(std::nearbyint(value)); }

}  // namespace vyr::algorithms::ip
