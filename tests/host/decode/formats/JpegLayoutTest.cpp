/*
 * Checks what readJpegLayout tells from a JPEG's bytes: the frame size and whether the file is
 * complete. The tests encode plain pictures with OpenCV, then cut, patch or combine the bytes.
 */
#include "decode/formats/JpegLayout.hpp"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include "support/SampleImages.hpp"

namespace vyr::host {
namespace {

std::vector<std::uint8_t> encodedJpeg(const cv::Size& size, std::vector<int> parameters = {}) {
  std::vector<std::uint8_t> bytes;
  cv::imencode(".jpg", cv::Mat(size, CV_8UC3, cv::Scalar(40, 90, 200)), bytes, parameters);
  return bytes;
}

TEST(JpegLayout, ReadsTheFrameSizeOfBaselineAndProgressiveFiles) {
  for (const bool progressive : {false, true}) {
    // The parameters are pairs of key and value; the flag becomes 0 or 1.
    const auto bytes = encodedJpeg({321, 123}, {cv::IMWRITE_JPEG_PROGRESSIVE, progressive});
    const JpegLayout layout = readJpegLayout(bytes);
    EXPECT_EQ(layout.frameSize, cv::Size(321, 123)) << "progressive " << progressive;
    EXPECT_TRUE(layout.complete);
  }
}

TEST(JpegLayout, TakesTheFrameOfThePictureNotOfAThumbnailBeforeIt) {
  const auto thumbnail = encodedJpeg({16, 8});
  const auto picture = encodedJpeg({640, 480});
  const auto bytes = test::withThumbnailSegment(thumbnail, picture);
  EXPECT_EQ(readJpegLayout(bytes).frameSize, cv::Size(640, 480));
}

TEST(JpegLayout, SaysAFileCutInItsScanIsIncomplete) {
  auto bytes = encodedJpeg({200, 100});
  // Ten bytes off the end take the two-byte end marker and some scan data, but leave the header
  // with the size whole.
  bytes.resize(bytes.size() - 10);
  const JpegLayout layout = readJpegLayout(bytes);
  EXPECT_FALSE(layout.complete);
  EXPECT_EQ(layout.frameSize, cv::Size(200, 100));
}

TEST(JpegLayout, GivesNoFrameSizeWhenTheHeaderIsCutOrTheHeightComesLater) {
  auto bytes = encodedJpeg({200, 100});
  // Starts behind the two-byte start marker and hops from segment to segment until the baseline
  // frame header, 0xC0. A segment's length counts its own two bytes but not the marker's, hence
  // the added 2: a length of 16 moves from 2 to 20.
  std::size_t frame = 2;
  while (bytes[frame + 1] != 0xC0) {
    frame += 2 + ((std::size_t{bytes[frame + 2]} << 8U) | bytes[frame + 3]);
  }
  auto cut = bytes;
  // The height lies at offsets 5 and 6 of the frame segment, so this cut keeps only its first
  // byte.
  cut.resize(frame + 6);
  EXPECT_TRUE(readJpegLayout(cut).frameSize.empty());
  EXPECT_FALSE(readJpegLayout(cut).complete);
  // A height of zero means the file declares it after the first scan.
  bytes[frame + 5] = 0;
  bytes[frame + 6] = 0;
  EXPECT_TRUE(readJpegLayout(bytes).frameSize.empty());
}

}  // namespace
}  // namespace vyr::host
