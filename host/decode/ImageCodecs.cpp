#include "ImageCodecs.hpp"

#include "loading/OptionalModule.hpp"

namespace vyr::host {

const ImageCodecs& imageCodecs() {
  using Entry = decltype(&vyrImageCodecs);
  static const ImageCodecs* const codecs =
      reinterpret_cast<Entry>(optionalModuleSymbol("libvyr_image_codecs.so", "vyrImageCodecs"))();
  return *codecs;
}

}  // namespace vyr::host
