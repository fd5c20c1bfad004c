#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "DecodedImage.hpp"

namespace vyr::host {

/// The format of a HEIF file by its first bytes (the "ftyp" box's brands): "HEIC" for HEVC
/// images, "AVIF" for AV1 images, empty for any other file.
std::string heifFormatOf(const std::vector<std::uint8_t>& bytes);

/// Decodes the primary image of a HEIC or AVIF file with libheif into 8-bit BGR (an alpha
/// channel laid over white, as a viewer shows it on a white page), turned and mirrored as the
/// file's transformations say, with its ICC profile. Throws DecodeFailure when the file cannot
/// be decoded or its image has more than `maximumPixels`.
DecodedImage decodeHeif(const std::vector<std::uint8_t>& bytes, std::uint64_t maximumPixels);

}  // namespace vyr::host
