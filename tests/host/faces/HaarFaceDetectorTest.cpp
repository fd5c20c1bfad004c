/*
 * Runs the detector that loadHaarFaceDetector builds from OpenCV's frontal face cascade over a
 * portrait, an enlarged copy of it and pictures without a face, then checks the error for a
 * cascade file that is not there. Each test loads its own detector, so no state passes between
 * them. Tests that read photographs call the skip macro before anything else.
 */
#include "faces/HaarFaceDetection.hpp"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "support/RequireSamplePhotographs.hpp"
#include "support/SampleImages.hpp"
#include "support/ThrownMessage.hpp"

namespace vyr::host {
namespace {

const char* const CASCADE = "/usr/share/opencv4/haarcascades/haarcascade_frontalface_default.xml";

cv::Mat photograph(const std::string& name) {
  return cv::imread(test::samplePhotograph(name).string());
}

// The edges of the picture count as inside, while a box without width or height fails.
bool insideUnitSquare(const cv::Rect2f& box) {
  return box.x >= 0.0F && box.y >= 0.0F && box.x + box.width <= 1.0F &&
         box.y + box.height <= 1.0F && box.width > 0.0F && box.height > 0.0F;
}

TEST(HaarFaceDetector, FindsTheFaceOfAPortraitInRelativeCoordinates) {
  VYR_SKIP_WITHOUT_SAMPLE_PHOTOGRAPHS();
  const auto detector = loadHaarFaceDetector(CASCADE);
  const cv::Mat messi = photograph("messi5.jpg");
  const auto faces = detector->detect(messi);
  ASSERT_FALSE(faces.empty());
  for (const auto& face : faces) {
    EXPECT_TRUE(insideUnitSquare(face.box)) << face.box;
  }
}

TEST(HaarFaceDetector, GivesTheSameRelativeBoxesOnACameraSizeCopy) {
  VYR_SKIP_WITHOUT_SAMPLE_PHOTOGRAPHS();
  // The cascade runs on a reduced copy, so a large copy of a picture must give the boxes of
  // the picture itself, in relative terms.
  const auto detector = loadHaarFaceDetector(CASCADE);
  const cv::Mat messi = photograph("messi5.jpg");
  cv::Mat large;
  cv::resize(messi, large, cv::Size(), 8.0, 8.0, cv::INTER_CUBIC);
  const auto small = detector->detect(messi);
  const auto big = detector->detect(large);
  // The loop below uses one index for both lists, so they must be equally long, and the faces must
  // also come in the same order.
  ASSERT_EQ(small.size(), big.size());
  for (std::size_t face = 0; face < small.size(); ++face) {
    // Allows a shift of 5% of the picture's width or height, since the enlarged and again reduced
    // pixels are not identical.
    EXPECT_NEAR(small[face].box.x, big[face].box.x, 0.05F);
    EXPECT_NEAR(small[face].box.y, big[face].box.y, 0.05F);
  }
}

TEST(HaarFaceDetector, FindsNoFaceInAStillLifeOrAFlatImageOfAnyLayout) {
  VYR_SKIP_WITHOUT_SAMPLE_PHOTOGRAPHS();
  const auto detector = loadHaarFaceDetector(CASCADE);
  cv::Mat grey;
  cv::cvtColor(photograph("fruits.jpg"), grey, cv::COLOR_BGR2GRAY);
  EXPECT_TRUE(detector->detect(photograph("fruits.jpg")).empty());
  EXPECT_TRUE(detector->detect(grey).empty());
  EXPECT_TRUE(detector->detect(cv::Mat(4000, 6000, CV_8UC3, cv::Scalar::all(128))).empty());
  // Three rows by two columns, too small to hold the cascade's search window; the result is an
  // empty list, not an error.
  EXPECT_TRUE(detector->detect(cv::Mat(3, 2, CV_8UC1, cv::Scalar::all(0))).empty());
}

TEST(HaarFaceDetector, NamesACascadeFileThatCannotBeLoaded) {
  EXPECT_EQ(vyr::test::messageOf<std::runtime_error>(
                [&] { loadHaarFaceDetector("/nonexistent/cascade.xml"); }),
            "the face cascade /nonexistent/cascade.xml cannot be loaded");
}

}  // namespace
}  // namespace vyr::host
