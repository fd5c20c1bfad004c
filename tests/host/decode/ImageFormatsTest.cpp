#include "decode/ImageFormats.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

namespace vyr::host {
namespace {

struct EncodedCase {
  std::string extension;  // what OpenCV encodes
  std::string format;     // the registry's format of those bytes
};

class EncodedFiles : public testing::TestWithParam<EncodedCase> {};

// Each format is told by its signature alone, and no other format's signature claims its bytes.
TEST_P(EncodedFiles, AreKnownByTheirSignature) {
  std::vector<std::uint8_t> bytes;
  ASSERT_TRUE(
      cv::imencode(GetParam().extension, cv::Mat(8, 8, CV_8UC3, cv::Scalar(9, 90, 200)), bytes));
  EXPECT_EQ(imageFormatOf(bytes).name, GetParam().format);
}

INSTANTIATE_TEST_SUITE_P(ImageFormats, EncodedFiles,
                         testing::Values(EncodedCase{".jpg", "JPEG"}, EncodedCase{".png", "PNG"},
                                         EncodedCase{".tif", "TIFF"}, EncodedCase{".webp", "WebP"},
                                         EncodedCase{".ppm", "other"}),
                         [](const testing::TestParamInfo<EncodedCase>& info) {
                           return info.param.extension.substr(1);
                         });

// A signature cut off is no signature: the bytes go to OpenCV's codecs, which refuse them.
TEST(ImageFormats, TakesTheFirstBytesOfAFormatForNoFormat) {
  for (const std::vector<std::uint8_t>& bytes :
       {std::vector<std::uint8_t>{0xFF, 0xD8}, std::vector<std::uint8_t>{0x89, 'P', 'N', 'G'},
        std::vector<std::uint8_t>{'I', 'I', 42, 0},
        std::vector<std::uint8_t>{'R', 'I', 'F', 'F'}}) {
    EXPECT_EQ(imageFormatOf(bytes).name, "other");
  }
}

}  // namespace
}  // namespace vyr::host
