#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace vyr::host {

/// What one format's decoder makes of a file: upright pixels (8 or 16 bits, BGR or grey) with
/// the colour profile they are in (an ICC profile, empty for sRGB), and, for a camera RAW file,
/// whether they come from its embedded "preview" or from its "raw" sensor data.
struct DecodedImage {
  cv::Mat pixels;
  std::vector<std::uint8_t> colourProfile;
  std::string decodedFrom;
};

}  // namespace vyr::host
