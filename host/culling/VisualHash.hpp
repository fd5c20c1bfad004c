#pragma once

#include <cstdint>

#include <opencv2/core.hpp>

namespace vyr::host {

/// A perceptual hash of an image's coarse structure: the signs, against their median, of the
/// 63 lowest frequencies but the mean of the image's grey levels shrunk to 32 x 32 pixels.
/// Frames of one scene differ in few bits whatever their exposure, small shifts and blur;
/// different scenes in about half. Takes 8-bit grey or BGR images; throws std::invalid_argument
/// for an empty image.
std::uint64_t visualHash(const cv::Mat& image);

/// The number of bits in which two hashes differ, 0 to 64. Inline and counted by halves,
/// quarters and bytes: grouping a library's untimed frames compares every pair, and a build for
/// every x86-64 processor turns a bit count into a library call.
inline int hashDistance(std::uint64_t first, std::uint64_t second) {
  std::uint64_t bits = first ^ second;
  bits -= (bits >> 1) & 0x5555555555555555ULL;
  bits = (bits & 0x3333333333333333ULL) + ((bits >> 2) & 0x3333333333333333ULL);
  bits = (bits + (bits >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
  return static_cast<int>((bits * 0x0101010101010101ULL) >> 56);
}

/// The least size a file is decoded at for its hash: every file is hashed from the same
/// reduction whether it is rated or its rating is reused, so its hash never changes.
const cv::Size& visualHashDecodingSize();

}  // namespace vyr::host
