#include "ImageCodecs.hpp"

#include "decode/AlphaOverWhite.hpp"
#include "decode/DecoderMessages.hpp"
#include "loading/OptionalModule.hpp"

#include <stdexcept>

namespace vyr::host {

const ImageCodecs& imageCodecs() {
  using Entry = decltype(&vyrImageCodecs);
  static const ImageCodecs* const codecs =
      reinterpret_cast<Entry>(optionalModuleSymbol("libvyr_image_codecs.so", "vyrImageCodecs"))();
  return *codecs;
}

cv::Mat decodeWithImageCodecs(const std::vector<std::uint8_t>& bytes) {
  cv::Mat image;
  // What the libraries print of a file they cannot read becomes part of the file's one error;
  // of a file they read, it is dropped (libpng's warnings about a colour profile).
  const DecoderMessages messages;
  try {
    image = imageCodecs().decode(bytes);
  } catch (const cv::Exception& error) {
    throw std::runtime_error("cannot be decoded: " + error.msg);
  }
  if (image.empty()) {
    const std::string told = messages.text();
    throw std::runtime_error(told.empty()
                                 ? "is not an image in a format that can be read, or is damaged"
                                 : "is damaged or cannot be read (" + told + ")");
  }
  return laidOverWhite(image);
}

}  // namespace vyr::host
