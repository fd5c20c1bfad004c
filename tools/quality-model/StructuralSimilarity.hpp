#pragma once

#include <opencv2/core.hpp>

namespace vyr::tools::quality_model {

/// Multi-scale SSIM (Wang, Simoncelli and Bovik, 2003) of two 8-bit BGR images of one size,
/// over five scales with Wang's weights, averaged over the three colour channels. Each scale
/// uses the statistics of the SSIM of OpenCV's quality module (an 11 x 11 Gaussian window,
/// sigma 1.5, the same constants); the images are halved by 2 x 2 means between scales. The
/// finer scales contribute their contrast-structure term, the coarsest its whole SSIM.
double multiScaleStructuralSimilarity(const cv::Mat& degraded, const cv::Mat& pristine);

}  // namespace vyr::tools::quality_model
