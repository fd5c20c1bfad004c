// libFuzzer entry for reading region text: the first byte picks the region type (valid or not),
// the rest is the text. Reading may fail only with the archive's exception or, for a type
// outside 1 to 5, with "invalid region type."; any other exception, crash or sanitizer report
// is a finding. A region that was read must come back unchanged through its own text.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

#include <boost/archive/archive_exception.hpp>

#include <vyr/algorithms/segmentation/ImageRegionSerialization.hpp>

namespace {

using vyr::algorithms::segmentation::deserializeImageRegion;
using vyr::algorithms::segmentation::ImageRegion;
using vyr::algorithms::segmentation::RegionType;
using vyr::algorithms::segmentation::serializeImageRegion;

bool isReadableType(RegionType type) {
  return type >= RegionType::RECTANGLE && type <= RegionType::FACE_5;
}

void checkRoundTrip(RegionType type, const std::shared_ptr<ImageRegion>& region) {
  const std::string text = serializeImageRegion(region);
  const std::shared_ptr<ImageRegion> again = deserializeImageRegion(type, text, "", 0, 0);
  if (serializeImageRegion(again) != text || again->getGlobalIndex() != 0) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  // Types 0 to 7 cover every valid one and the rejected ones around them.
  const RegionType type{static_cast<std::uint32_t>(data[0] % 8)};
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  try {
    const std::shared_ptr<ImageRegion> region = deserializeImageRegion(type, text, "fuzz", 1, 7);
    if (region->getGlobalIndex() != 7) {
      std::abort();
    }
    checkRoundTrip(type, region);
  } catch (const boost::archive::archive_exception&) {
  } catch (const std::runtime_error& error) {
    if (isReadableType(type) || std::string(error.what()) != "invalid region type.") {
      throw;
    }
  }
  return 0;
}
