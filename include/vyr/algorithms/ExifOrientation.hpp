#pragma once

#include <cstdint>

// Failures: none.

namespace vyr::algorithms {

/// The values of the EXIF Orientation tag: how the stored image must be changed to be displayed
/// upright. The numbers are those of the tag and never change.
enum class ExifOrientation : std::uint32_t {
  TOP_LEFT = 1,      // left unchanged
  TOP_RIGHT = 2,     // mirrored left to right
  BOTTOM_RIGHT = 3,  // turned by 180 degrees
  BOTTOM_LEFT = 4,   // mirrored top to bottom
  LEFT_TOP = 5,      // transposed about the main diagonal
  RIGHT_TOP = 6,     // turned 90 degrees clockwise
  RIGHT_BOTTOM = 7,  // transposed about the other diagonal
  LEFT_BOTTOM = 8,   // turned 90 degrees counter-clockwise
};

}  // namespace vyr::algorithms
