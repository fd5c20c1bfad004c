#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include <opencv2/core.hpp>

namespace vyr::host {

/// Reads an image file (of a format of ImageFormats.hpp: JPEG, PNG, TIFF, WebP, or another that
/// OpenCV's codecs read) into an 8-bit
/// three-channel BGR or 8-bit one-channel grey image, with the EXIF orientation applied:
/// 16-bit samples are brought to 8 bits, an alpha channel is dropped and grey stays grey.
/// The file is only read. Throws std::runtime_error with a message fit to follow the path
/// when the file cannot be read, is not an image, or is a truncated JPEG.
///
/// With a least size, a JPEG file is decoded at 1/2, 1/4 or 1/8 of its size when the result
/// still covers that size in either orientation (longer side against longer side, shorter
/// against shorter): the decoder's own scaling skips most of the decoding work, and at 1/8 each
/// pixel is the average of its 8 x 8 block. Other formats are always decoded whole.
cv::Mat decodeImage(const std::filesystem::path& path,
                    const std::optional<cv::Size>& leastSize = std::nullopt);

/// The two steps of decodeImage, for a caller that needs the bytes too: reading the file whole,
/// and decoding what was read. Each throws as decodeImage does.
std::vector<std::uint8_t> readImageFile(const std::filesystem::path& path);
cv::Mat decodeImageBytes(const std::vector<std::uint8_t>& bytes,
                         const std::optional<cv::Size>& leastSize = std::nullopt);

/// The most memory that decoding `bytes` with decodeImageBytes may take, the bytes included,
/// from the header's dimensions, before anything is decoded: the decoded pixels at their
/// depth, the 8-bit copy, and a progressive JPEG decoder's coefficients of the whole frame. A
/// file whose header gives no size counts its bytes only; its decoding fails early.
std::uint64_t decodingFootprint(const std::vector<std::uint8_t>& bytes,
                                const std::optional<cv::Size>& leastSize = std::nullopt);

}  // namespace vyr::host
