/*
 * Makes damaged copies of a photograph in graded steps. One table, families(), holds for each kind
 * of damage its name, its number of levels, and functions that describe and apply a level;
 * degradations() flattens it into a list, and degrade() finds the row again by name. Public levels
 * count from 1 while the table's functions index from 0. The seed matters only to the families
 * that add noise.
 */
#include "Degradations.hpp"

#include <cmath>
#include <functional>
#include <sstream>
#include <stdexcept>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace vyr::tools::quality_model {

namespace {

// Strength per level, mildest first; the same level index selects the same row in every family.
const std::vector<double> BLUR_SIGMAS = {0.8, 1.5, 2.5, 4.0};
// All lengths are odd, so the square kernel has a true centre pixel; length 5 has its centre at 2.
const std::vector<int> MOTION_LENGTHS = {5, 9, 15, 23};
const std::vector<double> NOISE_SIGMAS = {4.0, 8.0, 16.0, 28.0};
const std::vector<int> JPEG_QUALITIES = {30, 15, 8, 4};
const std::vector<double> UNDER_GAINS = {0.6, 0.4, 0.25, 0.12};
const std::vector<double> OVER_GAINS = {1.6, 2.4, 3.5, 5.0};
const std::vector<double> CONTRAST_FACTORS = {0.75, 0.55, 0.35, 0.2};
// Motion along a slanted line, so that neither image axis is favoured.
constexpr double MOTION_ANGLE_DEGREES = 20.0;
constexpr double DISPLAY_GAMMA = 2.2;

// Stream formatting drops trailing zeros: 0.8 gives "0.8" and 4.0 gives "4", where std::to_string
// would give six decimals.
std::string decimal(double value) {
  std::ostringstream text;
  text << value;
  return text.str();
}

cv::Mat gaussianBlur(const cv::Mat& image, double sigma) {
  cv::Mat blurred;
  // A zero size lets OpenCV derive the kernel from sigma, and the reflected border avoids dark
  // edges.
  cv::GaussianBlur(image, blurred, cv::Size(0, 0), sigma, sigma, cv::BORDER_REFLECT);
  return blurred;
}

cv::Mat motionBlur(const cv::Mat& image, int length) {
  cv::Mat kernel = cv::Mat::zeros(length, length, CV_32F);
  const double radians = MOTION_ANGLE_DEGREES * CV_PI / 180.0;
  const double centre = 0.5 * (length - 1);
  const double reach = 0.5 * (length - 1);
  // Image rows grow downwards, so adding the sine at the start and subtracting it at the end makes
  // the line rise to the right. For length 5 it runs from (0, 3) to (4, 1).
  const cv::Point from(static_cast<int>(std::lround(centre - reach * std::cos(radians))),
                       static_cast<int>(std::lround(centre + reach * std::sin(radians))));
  const cv::Point to(static_cast<int>(std::lround(centre + reach * std::cos(radians))),
                     static_cast<int>(std::lround(centre - reach * std::sin(radians))));
  cv::line(kernel, from, to, cv::Scalar(1.0), 1, cv::LINE_AA);
  // Weights that sum to 1 keep the overall brightness; without this a longer line would also
  // brighten the picture.
  kernel /= cv::sum(kernel)[0];
  cv::Mat blurred;
  cv::filter2D(image, blurred, -1, kernel, cv::Point(-1, -1), 0, cv::BORDER_REFLECT);
  return blurred;
}

cv::Mat gaussianNoise(const cv::Mat& image, double sigma, unsigned seed) {
  // A local generator makes the noise depend on the seed and image size alone, not on earlier
  // calls.
  cv::RNG generator(seed);
  cv::Mat noise(image.size(), CV_32FC3);
  generator.fill(noise, cv::RNG::NORMAL, cv::Scalar::all(0.0), cv::Scalar::all(sigma));
  cv::Mat asFloat;
  image.convertTo(asFloat, CV_32FC3);
  // Adding in float keeps negative noise and fractions; rounding and clipping to 0..255 happen
  // once, in the conversion below.
  cv::Mat sum = asFloat + noise;
  cv::Mat noisy;
  sum.convertTo(noisy, CV_8UC3);
  return noisy;
}

cv::Mat jpeg(const cv::Mat& image, int quality) {
  std::vector<unsigned char> encoded;
  cv::imencode(".jpg", image, encoded, {cv::IMWRITE_JPEG_QUALITY, quality});
  // Decoding at once brings the compression artefacts back as ordinary 8-bit BGR pixels.
  return cv::imdecode(encoded, cv::IMREAD_COLOR);
}

// Exposure changes act on linear light: decode the display gamma, scale, clip, encode again.
cv::Mat exposure(const cv::Mat& image, double gain) {
  // One entry for each 8-bit value saves two powers per pixel, and the same table serves all
  // channels.
  cv::Mat table(1, 256, CV_8U);
  for (int value = 0; value < 256; ++value) {
    // With gain 0.25 the value 128 becomes about 68, not 32, because the gain acts on linear
    // light. With gain 5 values from 123 up clip to 255.
    const double linear = std::pow(value / 255.0, DISPLAY_GAMMA) * gain;
    const double encoded = std::pow(std::min(linear, 1.0), 1.0 / DISPLAY_GAMMA) * 255.0;
    table.at<unsigned char>(value) = cv::saturate_cast<unsigned char>(encoded);
  }
  cv::Mat adjusted;
  cv::LUT(image, table, adjusted);
  return adjusted;
}

// Contrast loss pulls every value towards mid-grey.
cv::Mat contrast(const cv::Mat& image, double factor) {
  cv::Mat flattened;
  // The offset holds 128 in place: at factor 0.2 black rises to 102 and white falls to 153.
  image.convertTo(flattened, CV_8UC3, factor, 128.0 * (1.0 - factor));
  return flattened;
}

using Apply = std::function<cv::Mat(const cv::Mat&, int, unsigned)>;

// One row of the table. Both functions take a zero-based index below levels, and apply ignores the
// seed where no noise is added.
struct Family {
  std::string name;
  std::size_t levels;
  std::function<std::string(std::size_t)> describe;
  Apply apply;
};

const std::vector<Family>& families() {
  static const std::vector<Family> all = {
      {"gaussian blur", BLUR_SIGMAS.size(),
       [](std::size_t i) { return "sigma " + decimal(BLUR_SIGMAS[i]); },
       [](const cv::Mat& m, int i, unsigned) { return gaussianBlur(m, BLUR_SIGMAS[i]); }},
      {"motion blur", MOTION_LENGTHS.size(),
       [](std::size_t i) { return "length " + std::to_string(MOTION_LENGTHS[i]); },
       [](const cv::Mat& m, int i, unsigned) { return motionBlur(m, MOTION_LENGTHS[i]); }},
      {"gaussian noise", NOISE_SIGMAS.size(),
       [](std::size_t i) { return "sigma " + decimal(NOISE_SIGMAS[i]); },
       [](const cv::Mat& m, int i, unsigned s) { return gaussianNoise(m, NOISE_SIGMAS[i], s); }},
      {"jpeg", JPEG_QUALITIES.size(),
       [](std::size_t i) { return "quality " + std::to_string(JPEG_QUALITIES[i]); },
       [](const cv::Mat& m, int i, unsigned) { return jpeg(m, JPEG_QUALITIES[i]); }},
      {"under-exposure", UNDER_GAINS.size(),
       [](std::size_t i) { return "gain " + decimal(UNDER_GAINS[i]); },
       [](const cv::Mat& m, int i, unsigned) { return exposure(m, UNDER_GAINS[i]); }},
      {"over-exposure", OVER_GAINS.size(),
       [](std::size_t i) { return "gain " + decimal(OVER_GAINS[i]); },
       [](const cv::Mat& m, int i, unsigned) { return exposure(m, OVER_GAINS[i]); }},
      {"contrast loss", CONTRAST_FACTORS.size(),
       [](std::size_t i) { return "factor " + decimal(CONTRAST_FACTORS[i]); },
       [](const cv::Mat& m, int i, unsigned) { return contrast(m, CONTRAST_FACTORS[i]); }},
      // Combinations pair the three mildest levels of their two parts.
      {"blur + noise", 3, [](std::size_t i) { return "levels " + std::to_string(i + 1); },
       [](const cv::Mat& m, int i, unsigned s) {
         // Noise comes last, since blurring afterwards would smooth it away.
         return gaussianNoise(gaussianBlur(m, BLUR_SIGMAS[i]), NOISE_SIGMAS[i], s);
       }},
      {"dark + noise", 3, [](std::size_t i) { return "levels " + std::to_string(i + 1); },
       [](const cv::Mat& m, int i, unsigned s) {
         // Darkening first leaves the noise at full strength; the other way round the gain would
         // weaken it too.
         return gaussianNoise(exposure(m, UNDER_GAINS[i]), NOISE_SIGMAS[i], s);
       }},
      {"blur + jpeg", 3, [](std::size_t i) { return "levels " + std::to_string(i + 1); },
       [](const cv::Mat& m, int i, unsigned) {
         // Compression comes last so that its block edges stay sharp.
         return jpeg(gaussianBlur(m, BLUR_SIGMAS[i]), JPEG_QUALITIES[i]);
       }},
  };
  return all;
}

// The reference points into the static table and stays valid after the call.
const Family& familyNamed(const std::string& name) {
  for (const Family& family : families()) {
    if (family.name == name) {
      return family;
    }
  }
  throw std::invalid_argument("degrade: unknown family " + name);
}

}  // namespace

const std::vector<Degradation>& degradations() {
  // Built once, on the first call: seven families of four levels and three of three give 37
  // entries.
  static const std::vector<Degradation> all = [] {
    std::vector<Degradation> list;
    for (const Family& family : families()) {
      for (std::size_t i = 0; i < family.levels; ++i) {
        list.push_back({family.name, static_cast<int>(i + 1), family.describe(i)});
      }
    }
    return list;
  }();
  return all;
}

std::vector<std::string> degradationFamilies() {
  std::vector<std::string> names;
  for (const Family& family : families()) {
    names.push_back(family.name);
  }
  return names;
}

cv::Mat degrade(const cv::Mat& photograph, const Degradation& degradation, unsigned seed) {
  // Level 1 selects index 0, so for gaussian blur sigma 0.8. The level must lie between 1 and the
  // family's number of levels.
  return familyNamed(degradation.family).apply(photograph, degradation.level - 1, seed);
}

}  // namespace vyr::tools::quality_model
