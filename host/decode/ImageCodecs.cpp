/*
 * Decodes image bytes through a table of functions fetched by symbol name from a shared library.
 */
#include "ImageCodecs.hpp"

#include "AlphaOverWhite.hpp"

#include "loading/OptionalModule.hpp"

#include <stdexcept>

namespace vyr::host {

const ImageCodecs& imageCodecs() {
  using Entry = decltype(&vyrImageCodecs);
  // Looked up on the first call only; later calls reuse the pointer.
  static const ImageCodecs* const codecs =
      reinterpret_cast<Entry>(optionalModuleSymbol("libvyr_image_codecs.so", "vyrImageCodecs"))();
  return *codecs;
}

cv::Mat decodeWithImageCodecs(const std::vector<std::uint8_t>& bytes) {
  cv::Mat image;
  try {
    image = imageCodecs().decode(bytes);
  } catch (const cv::Exception& error) {
    // cv::Exception is no std::runtime_error, so unconverted it would slip past decodeImageFile's
    // handlers.
    throw std::runtime_error("cannot be decoded: " + error.msg);
  }
  // cv::imdecode can also fail without throwing, returning an empty matrix.
  if (image.empty()) {
    throw std::runtime_error("is not an image in a format that can be read, or is damaged");
  }
  return laidOverWhite(image);
}

}  // namespace vyr::host
