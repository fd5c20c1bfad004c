#pragma once

#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

namespace vyr::host {

/// The image, 8- or 16-bit BGR, converted from the colour space of ICC profile `profile` to
/// sRGB, as 8-bit BGR (relative colorimetric intent: colours outside sRGB are clipped, those
/// inside keep their look). Grey images, and images whose profile is empty, cannot be read or
/// is not an RGB profile, are returned as they are: their pixels are then taken as sRGB.
cv::Mat convertedToSrgb(const cv::Mat& image, const std::vector<std::uint8_t>& profile);

/// An 8-bit four-channel CMYK image converted to 8-bit sRGB BGR through its ICC profile;
/// `inverted` for Adobe's files, which store every ink inverted. Empty when the profile cannot
/// be read or is not a CMYK profile.
cv::Mat cmykToSrgb(const cv::Mat& cmyk, const std::vector<std::uint8_t>& profile, bool inverted);

}  // namespace vyr::host
