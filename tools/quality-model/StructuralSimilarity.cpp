/*
 * Scores how alike two 8-bit colour images are by comparing their local means, variances and
 * covariance at five scales. Each channel runs separately through the scales, both planes being
 * halved together after every scale but the last. The finer scales contribute contrast and
 * structure only; luminance enters at the coarsest. The weighted terms multiply into a channel
 * score, and the three channel scores are averaged equally.
 */
#include "StructuralSimilarity.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include <opencv2/imgproc.hpp>

namespace vyr::tools::quality_model {

namespace {

// Wang's weights, finest scale first.
constexpr std::array<double, 5> SCALE_WEIGHTS = {0.0448, 0.2856, 0.3001, 0.2363, 0.1333};
// The window and the stabilising constants of OpenCV's SSIM for 8-bit values.
constexpr int WINDOW_SIDE = 11;
constexpr double WINDOW_SIGMA = 1.5;
// These come to 6.5025 and 58.5225; being positive, they keep the divisions defined on black or
// flat areas.
constexpr double C1 = (0.01 * 255.0) * (0.01 * 255.0);
constexpr double C2 = (0.03 * 255.0) * (0.03 * 255.0);

cv::Mat windowMean(const cv::Mat& plane) {
  cv::Mat mean;
  cv::GaussianBlur(plane, mean, cv::Size(WINDOW_SIDE, WINDOW_SIDE), WINDOW_SIGMA);
  return mean;
}

struct ScaleTerms {
  double contrastStructure;  // mean of the contrast-structure map
  double similarity;         // mean of the whole SSIM map
};

ScaleTerms termsOf(const cv::Mat& x, const cv::Mat& y) {
  const cv::Mat meanX = windowMean(x);
  const cv::Mat meanY = windowMean(y);
  const cv::Mat meanXX = meanX.mul(meanX);
  const cv::Mat meanYY = meanY.mul(meanY);
  const cv::Mat meanXY = meanX.mul(meanY);
  // Variance is the mean of squares minus the square of the mean, under the same window.
  const cv::Mat varianceX = windowMean(x.mul(x)) - meanXX;
  const cv::Mat varianceY = windowMean(y.mul(y)) - meanYY;
  const cv::Mat covariance = windowMean(x.mul(y)) - meanXY;
  cv::Mat contrastStructure;
  cv::divide(2.0 * covariance + C2, varianceX + varianceY + C2, contrastStructure);
  cv::Mat luminance;
  cv::divide(2.0 * meanXY + C1, meanXX + meanYY + C1, luminance);
  return {cv::mean(contrastStructure)[0], cv::mean(luminance.mul(contrastStructure))[0]};
}

cv::Mat halved(const cv::Mat& plane) {
  cv::Mat half;
  // Odd sides round down, so 35 becomes 17. Four halvings need sides of at least 16 pixels: 15
  // would reach 0, which cv::resize rejects.
  cv::resize(plane, half, cv::Size(plane.cols / 2, plane.rows / 2), 0.0, 0.0, cv::INTER_AREA);
  return half;
}

double planeSimilarity(cv::Mat x, cv::Mat y) {
  double product = 1.0;
  for (std::size_t scale = 0; scale < SCALE_WEIGHTS.size(); ++scale) {
    const ScaleTerms terms = termsOf(x, y);
    const bool coarsest = scale + 1 == SCALE_WEIGHTS.size();
    // A negative term (anti-correlated structure) has no real fractional power; it counts as
    // no similarity at all.
    const double term = std::max(coarsest ? terms.similarity : terms.contrastStructure, 0.0);
    // A single zero term makes the whole product zero.
    product *= std::pow(term, SCALE_WEIGHTS[scale]);
    if (!coarsest) {
      x = halved(x);
      y = halved(y);
    }
  }
  return product;
}

}  // namespace

double multiScaleStructuralSimilarity(const cv::Mat& degraded, const cv::Mat& pristine) {
  CV_Assert(degraded.type() == CV_8UC3 && pristine.type() == CV_8UC3 &&
            degraded.size() == pristine.size());
  std::vector<cv::Mat> degradedPlanes;
  std::vector<cv::Mat> pristinePlanes;
  cv::split(degraded, degradedPlanes);
  cv::split(pristine, pristinePlanes);
  double sum = 0.0;
  for (int channel = 0; channel < 3; ++channel) {
    cv::Mat x;
    cv::Mat y;
    // Squares would saturate at 255 in 8-bit planes, so the arithmetic needs doubles.
    degradedPlanes[static_cast<std::size_t>(channel)].convertTo(x, CV_64F);
    pristinePlanes[static_cast<std::size_t>(channel)].convertTo(y, CV_64F);
    sum += planeSimilarity(x, y);
  }
  return sum / 3.0;
}

}  // namespace vyr::tools::quality_model
