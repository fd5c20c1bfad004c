// libFuzzer target: the marker walk over a file's bytes must stay inside them whatever they
// hold, and a frame size it reports has both sides positive.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "decode/formats/JpegLayout.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> bytes(data, data + size);
  const vyr::host::JpegLayout layout = vyr::host::readJpegLayout(bytes);
  if (!layout.frameSize.empty() && (layout.frameSize.width <= 0 || layout.frameSize.height <= 0)) {
    std::abort();
  }
  return 0;
}
