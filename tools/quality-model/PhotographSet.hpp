#pragma once

#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace vyr::tools::quality_model {

/// A photograph of the calibration set, the Debian package that installs it and the side of
/// the split it belongs to.
struct Photograph {
  std::string package;
  std::string path;
  bool heldOut = false;
};

/// The real photographs among the example images of Debian's opencv-doc package, the
/// wallpapers of plasma-workspace-wallpapers, lomiri-wallpapers-16.04 and -20.04 and
/// mate-backgrounds, and the sample images of python3-skimage and python-matplotlib-data, split
/// by photograph: no photograph is on both sides.
const std::vector<Photograph>& calibrationPhotographs();

/// The tagger's high-quality cover resize of a BGR photograph to `width` x `height`, before the
/// window is cut: the size at which the calibration degrades each photograph.
cv::Mat coverForNetwork(const cv::Mat& photograph, int width, int height);

/// Brings a BGR photograph to the network input the way the tagger does: the high-quality
/// cover resize to `width` x `height`, then the centred window of that size.
cv::Mat prepareForNetwork(const cv::Mat& photograph, int width, int height);

/// The prepared image as 3 x height x width floats, plane by plane, raw values 0 to 255.
std::vector<float> toPlanarFloats(const cv::Mat& prepared);

}  // namespace vyr::tools::quality_model
