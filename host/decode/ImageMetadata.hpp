#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include <opencv2/core.hpp>

namespace vyr::host {

/// The EXIF orientation (1 to 8) that a TIFF-structured EXIF block (from its byte-order mark
/// on) gives in its first image directory; 1, as stored, when it gives none or cannot be read.
int orientationOfExif(const std::uint8_t* tiff, std::size_t size);

/// The EXIF orientation of a WebP file, read from its "EXIF" chunk; 1 when it has none.
int orientationOfWebp(const std::vector<std::uint8_t>& bytes);

/// The EXIF orientation of a PNG (eXIf chunk), WebP (EXIF chunk) or TIFF file (its first
/// image directory); 1 when it gives none.
int orientationOfFile(const std::vector<std::uint8_t>& bytes);

/// Whether the bytes start like a WebP file.
bool isWebp(const std::vector<std::uint8_t>& bytes);

/// The width and height a PNG, WebP or TIFF file declares for its (first) image, read from its
/// header without decoding; none for other formats or a header that cannot be read.
std::optional<cv::Size> declaredImageSize(const std::vector<std::uint8_t>& bytes);

/// Whether the bytes are those of a DNG file: TIFF-structured, with the DNG version tag.
bool isDng(const std::vector<std::uint8_t>& bytes);

/// The ICC profile embedded in a PNG (iCCP chunk), WebP (ICCP chunk) or TIFF file (its first
/// image's profile tag); empty when there is none or it cannot be read.
std::vector<std::uint8_t> colourProfileOf(const std::vector<std::uint8_t>& bytes);

/// The image turned and mirrored as EXIF orientation `orientation` says it is to be shown.
cv::Mat upright(const cv::Mat& image, int orientation);

}  // namespace vyr::host
