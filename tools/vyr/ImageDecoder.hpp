#pragma once

#include <filesystem>

#include <opencv2/core.hpp>

namespace vyr::host {

/// Reads an image file (JPEG, PNG, TIFF, WebP, as OpenCV decodes them) into an 8-bit
/// three-channel BGR or 8-bit one-channel grey image, with the EXIF orientation applied:
/// 16-bit samples are brought to 8 bits, an alpha channel is dropped and grey stays grey.
/// The file is only read. Throws std::runtime_error with a message fit to follow the path
/// when the file cannot be read, is not an image, or is a truncated JPEG.
cv::Mat decodeImage(const std::filesystem::path& path);

}  // namespace vyr::host
