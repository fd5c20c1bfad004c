#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include <opencv2/core.hpp>

#include "DecodedImage.hpp"

namespace vyr::host {

/// Reads an image file (of a format of ImageFormats.hpp: JPEG, PNG, TIFF, WebP, HEIC, AVIF,
/// camera RAW, or another that OpenCV's codecs read) into an 8-bit three-channel BGR image in
/// sRGB or an 8-bit one-channel grey image, as the file is seen: the EXIF orientation applied,
/// an embedded ICC profile converted to sRGB, 16-bit samples brought to 8 bits, an alpha channel
/// laid over white, CMYK printed through its profile; grey stays grey. The file is only read.
/// Throws DecodeFailure (SkipReason.hpp, a std::runtime_error) with a message fit to follow the
/// path when the file cannot be read, is not an image, is of a format that is not rated, or is
/// damaged.
///
/// With a least size, a JPEG file (and a camera RAW file's JPEG preview) is decoded at 1/2, 1/4
/// or 1/8 of its size when the result still covers that size in either orientation (longer side
/// against longer side, shorter against shorter): the decoder's own scaling skips most of the
/// decoding work, and at 1/8 each pixel is the average of its 8 x 8 block. Other formats are
/// always decoded whole.
cv::Mat decodeImage(const std::filesystem::path& path,
                    const std::optional<cv::Size>& leastSize = std::nullopt);

/// Decodes what was read of a file named `name` (its extension tells camera RAW files from
/// TIFF files; an empty name for bytes of no file) as decodeImage does, telling for a camera
/// RAW file whether the pixels come from its preview or its sensor data. Throws DecodeFailure
/// (SkipReason.hpp), which says why the file is not rated.
DecodedImage decodeImageFile(const std::vector<std::uint8_t>& bytes,
                             const std::filesystem::path& name,
                             const std::optional<cv::Size>& leastSize = std::nullopt);

/// The two steps of decodeImage, for a caller that needs the bytes too: reading the file whole,
/// and decoding what was read. Each throws as decodeImage does.
std::vector<std::uint8_t> readImageFile(const std::filesystem::path& path);
cv::Mat decodeImageBytes(const std::vector<std::uint8_t>& bytes,
                         const std::optional<cv::Size>& leastSize = std::nullopt);

/// The most memory that decoding `bytes` with decodeImageBytes may take, the bytes included,
/// from the header's dimensions, before anything is decoded: the decoded pixels at their
/// depth, the 8-bit copy, and a progressive JPEG decoder's coefficients of the whole frame. A
/// file whose header gives no size counts its bytes only; its decoding fails early. `name`
/// tells camera RAW files from TIFF files, as for decodeImageFile.
std::uint64_t decodingFootprint(const std::vector<std::uint8_t>& bytes,
                                const std::optional<cv::Size>& leastSize = std::nullopt,
                                const std::filesystem::path& name = {});

}  // namespace vyr::host
