#pragma once

#include <cstdint>

// Failures: none.

namespace vyr::algorithms::segmentation {

/// The kind of an image region. The numbers are stored in region text and passed by hosts, so
/// they never change.
enum class RegionType : std::uint32_t {
  UNDEFINED = 0,  // a region before its class sets its type
  RECTANGLE = 1,
  CIRCLE = 2,
  POLYGON = 3,
  FACE_4 = 4,
  FACE_5 = 5,
  FACE_6 = 6,
};

}  // namespace vyr::algorithms::segmentation
