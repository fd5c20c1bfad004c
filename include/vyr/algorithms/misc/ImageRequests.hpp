#pragma once

// The enumerations of an image request: colour space, source and resize method. Hosts include
// them with ImageWrapper.hpp; the resize primitives and the network parameters build on them
// alone.

#include <cstdint>

// Failures: none.

namespace vyr::algorithms::misc {

// The numbers of these enumerations are part of the interface with the host, which stores and
// passes them by number: they never change.

/// The channel layout of an image.
enum class ColorSpace : std::uint32_t {
  NONE = 0,  // in a request: keep the source's colour space
  BGR = 1,
  RGB = 2,
  GRAY = 3,
};

/// From which image a resized copy may be made. Any request value other than FROM_ORIGINAL
/// behaves as FROM_CACHE.
enum class ResizeSource : std::uint32_t {
  FROM_ORIGINAL = 2,  // straight from the original image
  FROM_CACHE = 3,     // from the smallest suitable cached copy, else from the original
};

/// How an image is brought to a target size. The five plain methods give identical images and
/// differ only in which cached copies may serve them.
enum class ResizeMethod : std::uint32_t {
  PLAIN = 0,
  PLAIN_1 = 1,
  PLAIN_2 = 2,
  PLAIN_3 = 3,
  PLAIN_4 = 4,
  LETTERBOX = 5,           // fit inside, keeping the aspect ratio, then pad
  HIGH_QUALITY = 6,        // high-quality resize to exactly the target size
  COVER = 7,               // keep the aspect ratio; both sides at least the target, one equal
  HIGH_QUALITY_COVER = 8,  // high-quality cover
};

}  // namespace vyr::algorithms::misc
