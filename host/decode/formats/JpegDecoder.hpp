#pragma once

#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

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

/// The frame's size after its EXIF orientation, from the header alone. Throws
/// std::runtime_error ("is a damaged JPEG file (REASON)") when the header cannot be read.
cv::Size uprightJpegSize(const std::vector<std::uint8_t>& bytes);

/// Decodes only `windows` of a JPEG file, at its full size: each a rectangle of the upright
/// image (its EXIF orientation applied) inside it, returned upright in 8-bit sRGB (BGR, or grey
/// for a grey file) as decodeJpeg gives the whole image. The decoder reads the band of rows
/// that holds the windows, cropped to their columns, and skips the rest, so that the pixels of a
/// few windows cost a fraction of the whole decode; its working memory is bounded as in
/// decodeJpeg. Throws std::invalid_argument for a window outside the image and
/// std::runtime_error ("is a damaged JPEG file (REASON)") for data that cannot be decoded.
std::vector<cv::Mat> decodeJpegWindows(const std::vector<std::uint8_t>& bytes,
                                       const std::vector<cv::Rect>& windows);

}  // namespace vyr::host
