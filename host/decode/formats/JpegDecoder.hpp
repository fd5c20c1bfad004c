#pragma once

#include <cstdint>
#include <vector>

#include "decode/DecodedImage.hpp"

namespace vyr::host {

/// Decodes a JPEG file with libjpeg at 1/`denominator` of its size (1, 2, 4 or 8) into 8-bit
/// BGR, or grey for a grey file, with its EXIF orientation applied. Unlike a decoder that only
/// warns, it throws std::runtime_error ("is a damaged JPEG file (REASON)") when the data is
/// corrupt: bad Huffman codes, extraneous or missing bytes, a premature end, a frame larger
/// than its data. The decoder's own messages are never printed, and its working memory is
/// bounded, so that a file declaring a huge frame fails instead of taking the machine; so does a
/// decoded image of more than `maximumPixels`. Its ICC profile comes with the pixels; a CMYK
/// file is converted to sRGB through its own.
DecodedImage decodeJpeg(const std::vector<std::uint8_t>& bytes, int denominator,
                        std::uint64_t maximumPixels);

}  // namespace vyr::host
