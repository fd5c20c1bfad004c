/*
 * Checks where the network's window is cut from a resized image and which way round the network's
 * input is turned. Each table row becomes a wrapper carrying face regions, and the expected
 * rectangle keeps to the bounds of the resized image. Separate tests cover whether the faces are
 * read at all, and which aspect ratios, including one that is not a number, make the input
 * portrait.
 */
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <vyr/algorithms/misc/ImageWrapper.hpp>
#include <vyr/algorithms/segmentation/FaceImageRegion.hpp>
#include <vyr/algorithms/segmentation/RectangularImageRegion.hpp>
#include <vyr/algorithms/tagging/NetworkWindow.hpp>

#include "support/ThrownMessage.hpp"

namespace {

using vyr::algorithms::misc::ImageWrapper;
using vyr::algorithms::segmentation::FaceImageRegion;
using vyr::algorithms::segmentation::RectangularImageRegion;
using vyr::algorithms::segmentation::RegionType;
using vyr::algorithms::tagging::networkInputSize;
using vyr::algorithms::tagging::networkWindow;

const std::string FACES = "Faces";

// Rectangles are fractions of the image, top-left corner first. The wrapper stays at 640 x 480
// even for the portrait and square rows, so the expected windows follow from the sizes passed in
// and not from the wrapped pixels.
ImageWrapper withFaces(const std::vector<cv::Rect2f>& faces) {
  ImageWrapper image(cv::Mat(480, 640, CV_8UC3, cv::Scalar::all(0)));
  int localIndex = 0;
  for (const cv::Rect2f& face : faces) {
    image.addImageRegion(std::make_shared<FaceImageRegion>(
        FACES, localIndex++, image.getNextGlobalIndex(), std::make_pair(face.x, face.y), face.width,
        face.height, RegionType::FACE_4));
  }
  return image;
}

struct WindowCase {
  std::string description;
  cv::Size resized;
  cv::Size target;
  std::vector<cv::Rect2f> faces;
  cv::Rect window;
};

class NetworkWindowCases : public testing::TestWithParam<WindowCase> {};

TEST_P(NetworkWindowCases, PlacesTheWindowAroundTheFacesInsideTheImage) {
  const WindowCase& example = GetParam();
  EXPECT_EQ(networkWindow(example.resized, example.target, withFaces(example.faces), FACES),
            example.window);
}

// Right edge: the faces span 0.9 to 1.0, so p = 0.95 * 299 is 284 rounded, held at 299 - 224 + 112
// = 187, which gives start 75. The wide input cuts rows instead: p = 112, half = 80, start = 32.
INSTANTIATE_TEST_SUITE_P(
    Windows, NetworkWindowCases,
    testing::Values(
        // p = 0.5 * 299 = 149.5, taken to 150; half = 112; start = 150 - 112.
        WindowCase{"CentredWithoutFaces", {299, 224}, {224, 224}, {}, {38, 0, 224, 224}},
        WindowCase{"FaceAtTheLeftEdge",
                   {299, 224},
                   {224, 224},
                   {{0.0F, 0.3F, 0.2F, 0.2F}},
                   {0, 0, 224, 224}},
        WindowCase{"FacesAtTheRightEdgeStopAtTheEnd",
                   {299, 224},
                   {224, 224},
                   {{0.9F, 0.1F, 0.1F, 0.1F}, {0.95F, 0.5F, 0.05F, 0.1F}},
                   {75, 0, 224, 224}},
        // Faces from y 0.6 to 0.9 centre at row 224 of 299, too low for a centred window of 224.
        WindowCase{"RowsOfAPortraitAroundTheFaces",
                   {224, 299},
                   {224, 224},
                   {{0.4F, 0.6F, 0.1F, 0.1F}, {0.5F, 0.8F, 0.1F, 0.1F}},
                   {0, 75, 224, 224}},
        WindowCase{"SquareImageForAWideInput", {224, 224}, {224, 160}, {}, {0, 32, 224, 160}},
        WindowCase{"FittingImageWhole", {384, 256}, {384, 256}, {}, {0, 0, 384, 256}}),
    [](const testing::TestParamInfo<WindowCase>& info) { return info.param.description; });

TEST(NetworkWindow, ReadsNoFacesWhenTheImageFits) {
  ImageWrapper image(cv::Mat(480, 640, CV_8UC3, cv::Scalar::all(0)));
  // A region that is no face would be refused if the faces were read.
  image.addImageRegion(std::make_shared<RectangularImageRegion>(
      FACES, 0, image.getNextGlobalIndex(), std::make_pair(0.0F, 0.0F), 1.0F, 1.0F));
  EXPECT_EQ(networkWindow({384, 256}, {384, 256}, image, FACES), cv::Rect(0, 0, 384, 256));
  // Sixteen columns too many force a cut, so the same region is now read and refused. This shows
  // that the call above passed because it skipped the read.
  EXPECT_EQ(vyr::test::runtimeErrorOf([&] {
              networkWindow({400, 256}, {384, 256}, image, FACES);
            }),
            "TaggerImageQuality: Region of segmenter Faces is not a face region");
}

TEST(NetworkInputSize, TransposesTheLandscapeInputForPortraits) {
  const cv::Size landscape(384, 256);
  EXPECT_EQ(networkInputSize(landscape, 1.5), cv::Size(384, 256));
  EXPECT_EQ(networkInputSize(landscape, 1.0), cv::Size(384, 256));
  EXPECT_EQ(networkInputSize(landscape, 0.75), cv::Size(256, 384));
  // An ordered comparison with NaN is false, so the expected shape is that of a ratio failing the
  // landscape test, which 1.0 still passes.
  EXPECT_EQ(networkInputSize(landscape, std::numeric_limits<double>::quiet_NaN()),
            cv::Size(256, 384));
  // Whichever way the landscape shape is given, the longer side goes along the longer side.
  EXPECT_EQ(networkInputSize({256, 384}, 1.5), cv::Size(384, 256));
}

}  // namespace
