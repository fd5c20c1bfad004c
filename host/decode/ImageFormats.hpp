#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "DecodedImage.hpp"

namespace vyr::host {

/// One image format the host knows: what names its files, how its bytes are recognised and how
/// they are decoded. Each format is defined in a file of its own (JpegFormat.cpp, ...) and listed
/// once in the registry (ImageFormats.cpp).
struct ImageFormat {
  /// The format's name, as messages give it: "JPEG", "PNG".
  std::string name;
  /// The file name extensions of the format, lower case and with their dot.
  std::vector<std::string> extensions;
  /// Whether the bytes start with the format's signature.
  bool (*hasSignature)(const std::vector<std::uint8_t>& bytes);
  /// Decodes bytes that have the signature into an 8- or 16-bit image of one or three channels
  /// (an alpha channel laid over white), upright as the file's metadata says, with the ICC
  /// profile its samples are in; with a least size, a format whose decoder can reduce while
  /// decoding may decode smaller, as long as the result still covers that size in either
  /// orientation. Throws std::runtime_error (DecodeFailure where the reason is known) with a
  /// message fit to follow the path.
  DecodedImage (*decode)(const std::vector<std::uint8_t>& bytes,
                         const std::optional<cv::Size>& leastSize);
  /// The most memory `decode` may take for the bytes with the least size, its result included
  /// and the bytes not, known from the header before anything is decoded; 0 when the header
  /// gives no size (decoding such bytes fails early).
  std::uint64_t (*workingSet)(const std::vector<std::uint8_t>& bytes,
                              const std::optional<cv::Size>& leastSize);
  /// Whether the signature is another format's too (most camera RAW files are TIFF-structured),
  /// so that only a file named with one of the format's extensions is taken for this format.
  bool signatureNeedsExtension = false;
};

/// The format of a file: the first whose signature the bytes start with and, where the signature
/// needs it, whose extension `name` has. Bytes of none of the registry's formats are left to
/// OpenCV's codecs, which read a few more (Netpbm, BMP) from files named on their own.
const ImageFormat& imageFormatOf(const std::vector<std::uint8_t>& bytes,
                                 const std::filesystem::path& name = {});

/// The text in ASCII lower case, as file names' extensions (and a RAW file's and its JPEG's
/// stems) are compared.
std::string lowerCase(std::string text);

/// Whether `extension` (lower case, with its dot) is an extension of a format of the registry's.
bool isImageFormatExtension(const std::string& extension);

/// The name of the first format of the registry's with `extension` (lower case, with its dot);
/// empty for none.
std::string formatNameOfExtension(const std::string& extension);

/// The most pixels a decoded image may have: a photographer's largest files (medium-format
/// 16-bit TIFF of 150 megapixels) stay below it. Images handed over decoded (the Python
/// package's arrays) are held to it too.
constexpr std::uint64_t MAXIMUM_DECODED_PIXELS = std::uint64_t{1} << 28U;

/// The pixels of an image of `size`.
inline std::uint64_t pixelCount(const cv::Size& size) {
  return static_cast<std::uint64_t>(size.width) * static_cast<std::uint64_t>(size.height);
}

/// What OpenCV's codecs hold for an image of `size` decoded whole, its result included: up to 16
/// bits in four channels, and the 8-bit copy that the decoding ends with. Measured peaks of
/// single TIFF and WebP files lay below it.
std::uint64_t wholeDecodingWorkingSet(const std::optional<cv::Size>& size);

/// The size a header declares, none when a side is 0 or beyond 2^30, which no real image has.
std::optional<cv::Size> declaredSize(std::uint64_t width, std::uint64_t height);

/// Throws std::runtime_error ("declares W x H pixels, ...") when an image of `size` would have
/// more than MAXIMUM_DECODED_PIXELS. Format decoders call it with the size a header declares,
/// before they allocate the pixels.
void requireDecodableSize(const cv::Size& size);

}  // namespace vyr::host
