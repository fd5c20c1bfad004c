#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include <opencv2/core.hpp>

namespace vyr::host {

// The TIFF structure that TIFF files are made of and that EXIF blocks of every format use, and
// the EXIF orientation read from it.

/// Whether the bytes start with a TIFF byte-order mark and the number 42.
bool isTiffOrder(const std::uint8_t* bytes, std::size_t size);

/// The width and height the first image directory of a TIFF structure declares; none when it
/// declares none or cannot be read.
std::optional<cv::Size> tiffImageSize(const std::uint8_t* tiff, std::size_t size);

/// The EXIF orientation (1 to 8) that a TIFF-structured EXIF block (from its byte-order mark
/// on) gives in its first image directory; 1, as stored, when it gives none or cannot be read.
int orientationOfExif(const std::uint8_t* tiff, std::size_t size);

/// Whether a TIFF structure is a DNG file's: its first image directory has the DNG version tag.
bool isDng(const std::uint8_t* tiff, std::size_t size);

/// The ICC profile of a TIFF structure's first image; empty when it has none or it lies beyond
/// the bytes.
std::vector<std::uint8_t> tiffColourProfile(const std::uint8_t* tiff, std::size_t size);

/// A copy of a TIFF structure whose first image directory's orientation says "as stored" (1),
/// for a decoder that would otherwise apply it to some layouts and not to others.
std::vector<std::uint8_t> withoutOrientation(const std::vector<std::uint8_t>& tiff);

/// The image turned and mirrored as EXIF orientation `orientation` says it is to be shown.
cv::Mat upright(const cv::Mat& image, int orientation);

}  // namespace vyr::host
