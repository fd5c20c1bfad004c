#include "decode/ImageDecoder.hpp"

#include <cctype>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

namespace vyr::host {
namespace {

// The samples beside this file: one real photograph saved by real encoders and colour tools
// (samples/make-samples.sh says which), each to be decoded to the pixels of the sRGB PNG.
const std::filesystem::path SAMPLES = VYR_FORMAT_SAMPLES;

// The mean difference of all samples, as a share of the full range.
double meanDifference(const cv::Mat& first, const cv::Mat& second) {
  return cv::norm(first, second, cv::NORM_L1) /
         (255.0 * static_cast<double>(first.total()) * first.channels());
}

struct SampleCase {
  std::string file;
  // What lossy coding and 8-bit conversions leave (0.001 to 0.01 here); below what an ignored
  // profile moves (Adobe RGB taken as sRGB differs from the reference by 0.023 to 0.025).
  double tolerance;
};

class PhotographFormats : public testing::TestWithParam<SampleCase> {};

TEST_P(PhotographFormats, DecodeToThePixelsOfTheSrgbPhotograph) {
  const cv::Mat reference = cv::imread((SAMPLES / "reference.png").string());
  ASSERT_FALSE(reference.empty());

  const cv::Mat decoded = decodeImage(SAMPLES / GetParam().file);

  ASSERT_EQ(decoded.type(), CV_8UC3);
  ASSERT_EQ(decoded.size(), reference.size());
  const double difference = meanDifference(decoded, reference);
  RecordProperty("difference", std::to_string(difference));
  EXPECT_LE(difference, GetParam().tolerance);
}

INSTANTIATE_TEST_SUITE_P(
    ImageDecoder, PhotographFormats,
    testing::Values(SampleCase{"adobe-rgb.png", 0.01}, SampleCase{"adobe-rgb.jpg", 0.015},
                    SampleCase{"display-p3.tif", 0.01}, SampleCase{"prophoto-16-bit.tif", 0.01},
                    SampleCase{"cmyk.jpg", 0.01}, SampleCase{"photograph.heic", 0.01},
                    SampleCase{"photograph.avif", 0.01}),
    [](const testing::TestParamInfo<SampleCase>& info) {
      std::string name;
      for (const char character : info.param.file) {
        if (std::isalnum(static_cast<unsigned char>(character)) != 0) {
          name += character;
        }
      }
      return name;
    });

}  // namespace
}  // namespace vyr::host
