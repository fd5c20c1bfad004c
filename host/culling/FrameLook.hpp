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

  /// Gives a file's capture time known without reading the file (none: the file has none).
  void addCaptureTime(const std::filesystem::path& file, std::optional<double> seconds);
  /// The file's capture time: the one given, else read from the file (captureTime, so call it on
  /// one thread, while no sidecar is written) and remembered.
  std::optional<double> captureTimeOf(const std::filesystem::path& file) const;

 private:
  mutable std::mutex mutex;  // guards looks and captureTimes
  std::map<std::filesystem::path, FrameLook> looks;
  mutable std::map<std::filesystem::path, std::optional<double>> captureTimes;
};

}  // namespace vyr::host
