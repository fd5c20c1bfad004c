#include "decode/ImageDecoder.hpp"

#include <cctype>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "support/SampleImages.hpp"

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

struct CameraRawCase {
  std::string name;
  std::optional<cv::Size> leastSize;
  std::string decodedFrom;
  cv::Size size;
  double tolerance;
};

class CameraRawFiles : public testing::TestWithParam<CameraRawCase> {};

// The DNG holds the photograph turned a quarter counterclockwise, as a camera held upright
// records it, with the orientation that turns it back: a 240 x 180 mosaic and a 160 x 120
// preview. The preview serves a least size it covers, the sensor data (at half size) any other.
TEST_P(CameraRawFiles, DecodeThePreviewOrTheSensorDataUpright) {
  const CameraRawCase& testCase = GetParam();
  const auto file = SAMPLES / "photograph.dng";

  const DecodedImage decoded = decodeImageFile(test::readBytes(file), file, testCase.leastSize);

  EXPECT_EQ(decoded.decodedFrom, testCase.decodedFrom);
  ASSERT_EQ(decoded.pixels.type(), CV_8UC3);
  ASSERT_EQ(decoded.pixels.size(), testCase.size);
  cv::Mat reference;
  cv::resize(cv::imread((SAMPLES / "reference.png").string()), reference, testCase.size, 0, 0,
             cv::INTER_AREA);
  const double difference = meanDifference(decoded.pixels, reference);
  RecordProperty("difference", std::to_string(difference));
  EXPECT_LE(difference, testCase.tolerance);
}

INSTANTIATE_TEST_SUITE_P(
    ImageDecoder, CameraRawFiles,
    testing::Values(CameraRawCase{"PreviewForASizeItCovers", cv::Size(120, 90), "preview",
                                  cv::Size(160, 120), 0.01},
                    CameraRawCase{"PreviewForAPortraitSize", cv::Size(90, 120), "preview",
                                  cv::Size(160, 120), 0.01},
                    CameraRawCase{"SensorDataForALargerSize", cv::Size(200, 150), "raw",
                                  cv::Size(120, 90), 0.02},
                    CameraRawCase{"SensorDataForTheWholeImage", std::nullopt, "raw",
                                  cv::Size(120, 90), 0.02}),
    [](const testing::TestParamInfo<CameraRawCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vyr::host
