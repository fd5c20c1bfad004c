#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>

#include <opencv2/core.hpp>

namespace vyr::host {

/// What grouping sees of a frame's picture.
struct FrameLook {
  /// The visual hash (culling/VisualHash.hpp).
  std::uint64_t hash = 0;
  /// The frame's sharpness (frameSharpness).
  double sharpness = 0.0;
};

/// How sharp an image's detail is: the variance of the Laplacian of its grey levels, at most
/// 256 pixels wide, over the variance of the grey levels, so that the frame's exposure changes
/// it little. Comparable between frames of one scene only; 0 for a flat image. Takes 8-bit grey
/// or BGR images; throws std::invalid_argument for an empty image.
double frameSharpness(const cv::Mat& image);

/// The hash and the sharpness of an image.
FrameLook lookOf(const cv::Mat& image);

/// The looks of the files of a run, added from the workers.
class FrameLooksByFile {
 public:
  void add(const std::filesystem::path& file, const FrameLook& look);
  std::optional<FrameLook> find(const std::filesystem::path& file) const;

 private:
  mutable std::mutex mutex;  // guards looks
  std::map<std::filesystem::path, FrameLook> looks;
};

}  // namespace vyr::host
