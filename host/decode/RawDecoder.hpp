#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include <opencv2/core.hpp>

#include "DecodedImage.hpp"

namespace vyr::host {

/// Whether the file is a camera RAW file: a DNG by its own tag whatever its name, or a file
/// named with a camera maker's RAW extension (NEF, CR2, CR3, ARW, ORF, RW2, RAF, ...) whose
/// first bytes are those of that family (most are TIFF-structured, like plain TIFF files).
bool isCameraRaw(const std::vector<std::uint8_t>& bytes, const std::filesystem::path& name);

/// Whether the name ends in a camera RAW extension, in any case.
bool hasCameraRawExtension(const std::filesystem::path& name);

/// Decodes a camera RAW file with LibRaw. The embedded preview is used when it covers
/// `leastSize` in either orientation (decodedFrom "preview"); else, or when it is missing or
/// cannot be decoded, the sensor data at half size, white-balanced as shot, in sRGB
/// (decodedFrom "raw"). Either way the pixels are turned as the camera's metadata says.
/// `decodePreview` decodes the preview's bytes (a JPEG file). Throws DecodeFailure.
DecodedImage decodeCameraRaw(
    const std::vector<std::uint8_t>& bytes, const std::optional<cv::Size>& leastSize,
    std::uint64_t maximumPixels,
    DecodedImage (*decodePreview)(const std::vector<std::uint8_t>& preview,
                                  const std::optional<cv::Size>& leastSize));

}  // namespace vyr::host
