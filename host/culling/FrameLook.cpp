/*
 * Measures a frame's picture and keeps the results by file for grouping. lookOf joins the visual
 * hash and the sharpness, and FrameLooksByFile stores them, with capture times, behind one mutex.
 * Paths are compared as given, so a look is found only under the spelling it was added with.
 */
#include "FrameLook.hpp"

#include <algorithm>
#include <stdexcept>

#include <opencv2/imgproc.hpp>

#include "CaptureTime.hpp"
#include "VisualHash.hpp"

namespace vyr::host {

namespace {

// Frames decoded at other reductions are compared at one width: the Laplacian's variance
// depends on the scale.
constexpr int MEASURED_WIDTH = 256;

}  // namespace

double frameSharpness(const cv::Mat& image) {
  if (image.empty()) {
    throw std::invalid_argument("frameSharpness: the image is empty");
  }
  cv::Mat grey;
  if (image.channels() == 1) {
    grey = image;
  } else {
    cv::cvtColor(image, grey, image.channels() == 4 ? cv::COLOR_BGRA2GRAY : cv::COLOR_BGR2GRAY);
  }
  if (grey.cols > MEASURED_WIDTH) {
    // A 6000 x 4000 frame becomes 256 x 170. A very flat panorama would round to height 0, which
    // resize refuses, hence the minimum of 1. Narrower images are not enlarged.
    const int height = std::max(1, grey.rows * MEASURED_WIDTH / grey.cols);
    cv::Mat reduced;
    cv::resize(grey, reduced, cv::Size(MEASURED_WIDTH, height), 0, 0, cv::INTER_AREA);
    grey = reduced;
  }
  cv::Mat levels;
  grey.convertTo(levels, CV_32F);
  cv::Mat laplacian;
  cv::Laplacian(levels, laplacian, CV_32F);
  cv::Scalar mean;
  cv::Scalar levelDeviation;
  cv::Scalar laplacianDeviation;
  cv::meanStdDev(levels, mean, levelDeviation);
  cv::meanStdDev(laplacian, mean, laplacianDeviation);
  // Doubling the contrast multiplies both variances by four and leaves their ratio alone. A flat
  // image has no variance to divide by.
  const double levelVariance = levelDeviation[0] * levelDeviation[0];
  if (levelVariance <= 0.0) {
    return 0.0;
  }
  return laplacianDeviation[0] * laplacianDeviation[0] / levelVariance;
}

FrameLook lookOf(const cv::Mat& image) { return {visualHash(image), frameSharpness(image)}; }

void FrameLooksByFile::add(const std::filesystem::path& file, const FrameLook& look) {
  const std::lock_guard lock(mutex);
  looks[file] = look;
}

std::optional<FrameLook> FrameLooksByFile::find(const std::filesystem::path& file) const {
  const std::lock_guard lock(mutex);
  const auto found = looks.find(file);
  if (found == looks.end()) {
    return std::nullopt;
  }
  return found->second;
}

void FrameLooksByFile::addCaptureTime(const std::filesystem::path& file,
                                      std::optional<double> seconds) {
  const std::lock_guard lock(mutex);
  captureTimes[file] = seconds;
}

std::optional<double> FrameLooksByFile::captureTimeOf(const std::filesystem::path& file) const {
  const std::lock_guard lock(mutex);
  const auto known = captureTimes.find(file);
  // An entry without a time also counts as known, so a file lacking a date is not opened again.
  if (known != captureTimes.end()) {
    return known->second;
  }
  // The file is read with the mutex held, so other calls on this object wait meanwhile.
  return captureTimes[file] = captureTime(file);
}

}  // namespace vyr::host
