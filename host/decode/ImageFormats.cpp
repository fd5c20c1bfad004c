#include "ImageFormats.hpp"

#include "decode/formats/ImageCodecs.hpp"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace vyr::host {

// The formats, each defined in its own file.
ImageFormat jpegFormat();
ImageFormat pngFormat();
ImageFormat tiffFormat();
ImageFormat webpFormat();
ImageFormat heifFormat();
ImageFormat dngFormat();
ImageFormat cameraRawFormat();
ImageFormat gifFormat();
ImageFormat photoshopFormat();
ImageFormat jpegXlFormat();

namespace {

// The registry: one row per format, tried in this order. The camera RAW formats come before
// TIFF, whose signature most of them share; no other signatures overlap, so the rest of the
// order only puts the most common formats first. The last rows are formats that are known by
// name but not rated, so that their files are reported as such.
const std::vector<ImageFormat>& imageFormats() {
  static const std::vector<ImageFormat> formats = {
      jpegFormat(), dngFormat(),  cameraRawFormat(), pngFormat(),       tiffFormat(),
      heifFormat(), webpFormat(), gifFormat(),       photoshopFormat(), jpegXlFormat(),
  };
  return formats;
}

// Other formats are read by OpenCV from files named on their own; their headers are not read
// here, so their working set is unknown.
std::uint64_t unknownWorkingSet(const std::vector<std::uint8_t>& /*bytes*/,
                                const std::optional<cv::Size>& /*leastSize*/) {
  return 0;
}

bool anyBytes(const std::vector<std::uint8_t>& /*bytes*/) { return true; }

DecodedImage decodeOtherFormat(const std::vector<std::uint8_t>& bytes,
                               const std::optional<cv::Size>& /*leastSize*/) {
  return {decodeWithImageCodecs(bytes), {}, {}};
}

bool hasExtensionOf(const ImageFormat& format, const std::string& extension) {
  return std::find(format.extensions.begin(), format.extensions.end(), extension) !=
         format.extensions.end();
}

const ImageFormat& otherFormats() {
  static const ImageFormat other{"other", {}, &anyBytes, &decodeOtherFormat, &unknownWorkingSet};
  return other;
}

}  // namespace

std::string lowerCase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char character) {
    return static_cast<char>(std::tolower(character));
  });
  return text;
}

const ImageFormat& imageFormatOf(const std::vector<std::uint8_t>& bytes,
                                 const std::filesystem::path& name) {
  const std::string extension = lowerCase(name.extension().string());
  const auto& formats = imageFormats();
  const auto format = std::find_if(formats.begin(), formats.end(), [&](const auto& format) {
    return format.hasSignature(bytes) &&
           (!format.signatureNeedsExtension || hasExtensionOf(format, extension));
  });
  return format != formats.end() ? *format : otherFormats();
}

bool isImageFormatExtension(const std::string& extension) {
  const auto& formats = imageFormats();
  return std::any_of(formats.begin(), formats.end(), [&extension](const auto& format) {
    return hasExtensionOf(format, extension);
  });
}

std::string formatNameOfExtension(const std::string& extension) {
  const auto& formats = imageFormats();
  const auto format =
      std::find_if(formats.begin(), formats.end(),
                   [&extension](const auto& format) { return hasExtensionOf(format, extension); });
  return format != formats.end() ? format->name : std::string();
}

std::optional<cv::Size> declaredSize(std::uint64_t width, std::uint64_t height) {
  constexpr std::uint64_t LARGEST_SIDE = 1U << 30U;
  if (width == 0 || height == 0 || width > LARGEST_SIDE || height > LARGEST_SIDE) {
    return std::nullopt;
  }
  return cv::Size(static_cast<int>(width), static_cast<int>(height));
}

std::uint64_t wholeDecodingWorkingSet(const std::optional<cv::Size>& size) {
  constexpr std::uint64_t DECODED_BYTES_PER_PIXEL = 8;
  constexpr std::uint64_t EIGHT_BIT_BYTES_PER_PIXEL = 3;
  return size ? (DECODED_BYTES_PER_PIXEL + EIGHT_BIT_BYTES_PER_PIXEL) * pixelCount(*size) : 0;
}

void requireDecodableSize(const cv::Size& size) {
  if (static_cast<std::uint64_t>(size.width) * static_cast<std::uint64_t>(size.height) >
      MAXIMUM_DECODED_PIXELS) {
    throw std::runtime_error("declares " + std::to_string(size.width) + " x " +
                             std::to_string(size.height) + " pixels, more than the " +
                             std::to_string(MAXIMUM_DECODED_PIXELS) + " that are decoded");
  }
}

}  // namespace vyr::host
