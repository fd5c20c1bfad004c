// Image formats that photographers' folders hold and that are not rated: animations and
// drawings, editors' documents, and formats without a decoder here. They are known, so that
// their files are reported by their format's name instead of as files that are no image.
#include "decode/FileBytes.hpp"
#include "decode/ImageFormats.hpp"
#include "decode/SkipReason.hpp"

namespace vyr::host {

namespace {

[[noreturn]] void refuse(const std::string& format) {
  throw DecodeFailure(SkipReason::UNSUPPORTED_FORMAT,
                      "is a " + format + " image, a format that is not rated", format);
}

bool hasGifSignature(const std::vector<std::uint8_t>& bytes) {
  return startsWith(bytes, 0, "GIF8");
}

DecodedImage refuseGif(const std::vector<std::uint8_t>& /*bytes*/,
                       const std::optional<cv::Size>& /*leastSize*/) {
  refuse("GIF");
}

bool hasPhotoshopSignature(const std::vector<std::uint8_t>& bytes) {
  return startsWith(bytes, 0, "8BPS");
}

DecodedImage refusePhotoshop(const std::vector<std::uint8_t>& /*bytes*/,
                             const std::optional<cv::Size>& /*leastSize*/) {
  refuse("PSD");
}

// A bare code stream, or the ISO media container's signature box.
bool hasJpegXlSignature(const std::vector<std::uint8_t>& bytes) {
  static const std::vector<std::uint8_t> CONTAINER = {0, 0, 0, 0x0C, 'J', 'X', 'L', ' '};
  return (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0x0A) ||
         (bytes.size() >= CONTAINER.size() &&
          std::equal(CONTAINER.begin(), CONTAINER.end(), bytes.begin()));
}

DecodedImage refuseJpegXl(const std::vector<std::uint8_t>& /*bytes*/,
                          const std::optional<cv::Size>& /*leastSize*/) {
  refuse("JPEG XL");
}

// Nothing is decoded: the file is refused once recognised.
std::uint64_t nothingDecoded(const std::vector<std::uint8_t>& /*bytes*/,
                             const std::optional<cv::Size>& /*leastSize*/) {
  return 0;
}

}  // namespace

ImageFormat gifFormat() { return {"GIF", {".gif"}, &hasGifSignature, &refuseGif, &nothingDecoded}; }

ImageFormat photoshopFormat() {
  return {"PSD", {".psd", ".psb"}, &hasPhotoshopSignature, &refusePhotoshop, &nothingDecoded};
}

ImageFormat jpegXlFormat() {
  return {"JPEG XL", {".jxl"}, &hasJpegXlSignature, &refuseJpegXl, &nothingDecoded};
}

}  // namespace vyr::host
