#include "decode/FullResolutionSource.hpp"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "support/SampleImages.hpp"
#include "support/TemporaryFolder.hpp"

#include "decode/ImageDecoder.hpp"
#include "decode/formats/JpegDecoder.hpp"

namespace vyr::host {
namespace {

using test::TemporaryFolder;

constexpr std::uint64_t ANY_SIZE = std::uint64_t{1} << 40U;

// Detail down to single pixels, so that a window taken from the wrong place, turned the wrong
// way or decoded at another scale differs from the whole decode's pixels.
cv::Mat texturedImage(int width, int height, int channels) {
  cv::Mat image(height, width, CV_8UC(channels));
  cv::RNG random(7);
  random.fill(image, cv::RNG::UNIFORM, 0, 256);
  cv::GaussianBlur(image, image, {0, 0}, 1.2);
  for (int y = 0; y < height; ++y) {
    for (int x = (y % 2); x < width; x += 2) {
      image.ptr<std::uint8_t>(y)[x * channels] ^= 0x40U;
    }
  }
  return image;
}

// The windows in the upright image: its two far corners and one in the middle that shares rows
// with the first.
std::vector<cv::Rect> windowsOf(const cv::Size& upright) {
  return {{0, 0, 40, 30},
          {upright.width - 33, upright.height - 27, 33, 27},
          {upright.width / 2 - 20, 5, 41, 60}};
}

struct OrientationCase {
  int orientation;
  int channels;
};

class JpegWindows : public testing::TestWithParam<OrientationCase> {};

TEST_P(JpegWindows, AreTheWholeDecodesPixelsAtTheSamePlaceOfTheUprightImage) {
  const TemporaryFolder folder;
  const auto file = folder.get() / "textured.jpg";
  // An odd size, so that no edge falls on a block boundary.
  test::writeJpegWithOrientation(file, texturedImage(203, 149, GetParam().channels),
                                 static_cast<std::uint16_t>(GetParam().orientation));
  const std::vector<std::uint8_t> bytes = test::readBytes(file);
  const cv::Mat whole = decodeJpeg(bytes, 1, ANY_SIZE).pixels;
  ASSERT_EQ(uprightJpegSize(bytes), whole.size());
  const std::vector<cv::Rect> windows = windowsOf(whole.size());
  const std::vector<cv::Mat> decoded = decodeJpegWindows(bytes, windows);
  ASSERT_EQ(decoded.size(), windows.size());
  for (std::size_t index = 0; index < windows.size(); ++index) {
    ASSERT_EQ(decoded[index].size(), windows[index].size()) << index;
    ASSERT_EQ(decoded[index].type(), whole.type()) << index;
    EXPECT_EQ(cv::norm(decoded[index], whole(windows[index]), cv::NORM_INF), 0.0) << index;
  }
}

INSTANTIATE_TEST_SUITE_P(EveryOrientation, JpegWindows,
                         testing::Values(OrientationCase{1, 3}, OrientationCase{2, 3},
                                         OrientationCase{3, 3}, OrientationCase{4, 3},
                                         OrientationCase{5, 3}, OrientationCase{6, 3},
                                         OrientationCase{7, 3}, OrientationCase{8, 3},
                                         OrientationCase{1, 1}, OrientationCase{6, 1}),
                         [](const testing::TestParamInfo<OrientationCase>& info) {
                           return "Orientation" + std::to_string(info.param.orientation) +
                                  (info.param.channels == 1 ? "Grey" : "Colour");
                         });

// A progressive file keeps every coefficient before its first row is output; its windows are
// still its own pixels. So are those of a file with restart markers.
TEST(JpegWindows, AreTheWholeDecodesPixelsOfProgressiveAndRestartingFiles) {
  const cv::Mat image = texturedImage(203, 149, 3);
  for (const std::vector<int>& parameters : {std::vector<int>{cv::IMWRITE_JPEG_PROGRESSIVE, 1},
                                             std::vector<int>{cv::IMWRITE_JPEG_RST_INTERVAL, 2}}) {
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(cv::imencode(".jpg", image, bytes, parameters));
    const cv::Mat whole = decodeJpeg(bytes, 1, ANY_SIZE).pixels;
    const std::vector<cv::Rect> windows = windowsOf(whole.size());
    const std::vector<cv::Mat> decoded = decodeJpegWindows(bytes, windows);
    ASSERT_EQ(decoded.size(), windows.size());
    for (std::size_t index = 0; index < windows.size(); ++index) {
      EXPECT_EQ(cv::norm(decoded[index], whole(windows[index]), cv::NORM_INF), 0.0)
          << parameters[0] << " " << index;
    }
  }
}

TEST(JpegWindows, RefusesAWindowOutsideTheUprightImage) {
  const TemporaryFolder folder;
  const auto file = folder.get() / "turned.jpg";
  // Turned a quarter: 100 wide as stored, 100 high upright.
  test::writeJpegWithOrientation(file, texturedImage(100, 60, 3), 6);
  const std::vector<std::uint8_t> bytes = test::readBytes(file);
  EXPECT_NO_THROW(decodeJpegWindows(bytes, {{0, 60, 60, 40}}));
  EXPECT_THROW(decodeJpegWindows(bytes, {{0, 60, 61, 40}}), std::invalid_argument);
  EXPECT_THROW(decodeJpegWindows(bytes, {{0, 61, 60, 40}}), std::invalid_argument);
  EXPECT_THROW(decodeJpegWindows(bytes, {{-1, 0, 10, 10}}), std::invalid_argument);
}

// A large JPEG decoded reduced still gives its windows at full resolution; a PNG gives them
// from the decoded image.
TEST(FullResolutionSource, CutsTheFullResolutionPixelsOfAReducedJpegAndOfOtherFormats) {
  const TemporaryFolder folder;
  const cv::Mat image = texturedImage(1601, 1203, 3);
  const auto jpeg = folder.get() / "large.jpg";
  test::writeJpegWithOrientation(jpeg, image, 8);
  const auto png = folder.get() / "large.png";
  test::writeImage(png, image);
  for (const auto& file : {jpeg, png}) {
    const std::vector<std::uint8_t> bytes = test::readBytes(file);
    const cv::Mat reduced = decodeImageFile(bytes, file, cv::Size(384, 256)).pixels;
    const cv::Mat whole = decodeImageFile(bytes, file).pixels;
    const FullResolutionSource source = FullResolutionSource::of(bytes, file, reduced);
    ASSERT_EQ(source.size(), whole.size()) << file;
    const std::vector<cv::Rect> windows = windowsOf(whole.size());
    const std::vector<cv::Mat> cut = source.cut(windows);
    ASSERT_EQ(cut.size(), windows.size());
    for (std::size_t index = 0; index < windows.size(); ++index) {
      EXPECT_EQ(cv::norm(cut[index], whole(windows[index]), cv::NORM_INF), 0.0)
          << file << " " << index;
    }
    EXPECT_THROW(source.cut({{whole.cols - 10, 0, 11, 10}}), std::invalid_argument);
  }
  EXPECT_LT(decodeImageFile(test::readBytes(jpeg), jpeg, cv::Size(384, 256)).pixels.cols, 1203);
}

}  // namespace
}  // namespace vyr::host
