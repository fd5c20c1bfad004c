#include "decode/ImageFormats.hpp"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include "support/SampleImages.hpp"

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

struct NamedCase {
  std::string name;
  std::vector<std::uint8_t> bytes;
  std::filesystem::path file;
  std::string format;
};

std::vector<std::uint8_t> tiffBytes() {
  std::vector<std::uint8_t> bytes;
  cv::imencode(".tif", cv::Mat(8, 8, CV_8UC3, cv::Scalar(9, 90, 200)), bytes);
  return bytes;
}

std::vector<std::uint8_t> sampleBytes(const std::string& name) {
  return test::readBytes(std::filesystem::path(VYR_FORMAT_SAMPLES) / name);
}

class NamedFiles : public testing::TestWithParam<NamedCase> {};

// Camera RAW files share TIFF's signature: the name tells them apart, except for DNG files,
// which their own tag tells whatever their name.
TEST_P(NamedFiles, AreKnownBySignatureAndWhereNeededByName) {
  EXPECT_EQ(imageFormatOf(GetParam().bytes, GetParam().file).name, GetParam().format);
}

INSTANTIATE_TEST_SUITE_P(
    ImageFormats, NamedFiles,
    testing::Values(NamedCase{"TiffNamedTiff", tiffBytes(), "a.tif", "TIFF"},
                    NamedCase{"TiffNamedNef", tiffBytes(), "DSC_0001.NEF", "camera RAW"},
                    NamedCase{"TiffNamedCr2", tiffBytes(), "IMG_0001.cr2", "camera RAW"},
                    NamedCase{"TiffWithoutName", tiffBytes(), "", "TIFF"},
                    NamedCase{"DngNamedDng", sampleBytes("photograph.dng"), "a.dng", "DNG"},
                    NamedCase{"DngNamedTiff", sampleBytes("photograph.dng"), "a.tif", "DNG"},
                    NamedCase{"Heic", sampleBytes("photograph.heic"), "a.heic", "HEIF"},
                    NamedCase{"Avif", sampleBytes("photograph.avif"), "a.avif", "HEIF"},
                    NamedCase{"Gif", {'G', 'I', 'F', '8', '9', 'a'}, "a.gif", "GIF"},
                    NamedCase{"Photoshop", {'8', 'B', 'P', 'S', 0, 1}, "a.psd", "PSD"},
                    NamedCase{"JpegXl", {0xFF, 0x0A, 0xFA}, "a.jxl", "JPEG XL"},
                    // An ISO media file of another kind (a video) is no HEIF image.
                    NamedCase{"Video",
                              {0, 0, 0, 0x18, 'f', 't', 'y', 'p', 'i', 's', 'o', 'm',
                               0, 0, 2, 0,    'i', 's', 'o', 'm', 'm', 'p', '4', '1'},
                              "a.mp4",
                              "other"}),
    [](const testing::TestParamInfo<NamedCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vyr::host
