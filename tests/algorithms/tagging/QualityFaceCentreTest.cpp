/*
 * Checks how face regions are reduced to one centre point, in fractions of the image, and how a
 * network's input size is turned to suit an aspect ratio. The centre is the middle of the box
 * around the faces, or the middle of the image when there are none. A region of another type under
 * the same segmenter name is an error and is not skipped.
 */
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <vyr/algorithms/misc/ImageWrapper.hpp>
#include <vyr/algorithms/segmentation/FaceImageRegion.hpp>
#include <vyr/algorithms/segmentation/RectangularImageRegion.hpp>
#include <vyr/algorithms/tagging/QualityWindow.hpp>

#include "support/ThrownMessage.hpp"

namespace {

using vyr::algorithms::misc::ImageWrapper;
using vyr::algorithms::segmentation::FaceImageRegion;
using vyr::algorithms::segmentation::RectangularImageRegion;
using vyr::algorithms::segmentation::RegionType;
using vyr::algorithms::tagging::qualityFaceCentre;
using vyr::algorithms::tagging::qualityNetworkInputSize;

const std::string FACES = "Faces";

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

struct CentreCase {
  std::string description;
  std::vector<cv::Rect2f> faces;
  cv::Point2f centre;
};

class QualityFaceCentreCases : public testing::TestWithParam<CentreCase> {};

TEST_P(QualityFaceCentreCases, IsTheMiddleOfTheBoxHoldingEveryFace) {
  const cv::Point2f centre = qualityFaceCentre(withFaces(GetParam().faces), FACES);
  // EXPECT_FLOAT_EQ allows four units in the last place, so the test does not hang on the order of
  // the additions and halvings.
  EXPECT_FLOAT_EQ(centre.x, GetParam().centre.x);
  EXPECT_FLOAT_EQ(centre.y, GetParam().centre.y);
}

// Two faces: x runs from 0.125 to 0.75 and y from 0.5 to 0.875, so the middle is (0.4375, 0.6875).
// The face reaching outside spans x 0.75 to 1.25 and y -0.25 to 0.25; clipping it first would give
// (0.875, 0.125) instead of (1, 0).
INSTANTIATE_TEST_SUITE_P(
    Faces, QualityFaceCentreCases,
    testing::Values(CentreCase{"NoFaces", {}, {0.5F, 0.5F}},
                    CentreCase{"OneFace", {{0.0F, 0.25F, 0.25F, 0.5F}}, {0.125F, 0.5F}},
                    CentreCase{"TwoFaces",
                               {{0.125F, 0.5F, 0.125F, 0.125F}, {0.625F, 0.75F, 0.125F, 0.125F}},
                               {0.4375F, 0.6875F}},
                    // Not clipped to the image.
                    CentreCase{"FaceReachingOutside", {{0.75F, -0.25F, 0.5F, 0.5F}}, {1.0F, 0.0F}}),
    [](const testing::TestParamInfo<CentreCase>& info) { return info.param.description; });

TEST(QualityFaceCentre, RefusesARegionThatIsNoFace) {
  ImageWrapper image(cv::Mat(480, 640, CV_8UC3, cv::Scalar::all(0)));
  // Filed under the face segmenter's name but of the plain rectangular type, so the refusal turns
  // on the type and not on the name.
  image.addImageRegion(std::make_shared<RectangularImageRegion>(
      FACES, 0, image.getNextGlobalIndex(), std::make_pair(0.0F, 0.0F), 1.0F, 1.0F));
  EXPECT_EQ(vyr::test::messageOf<std::runtime_error>([&] { qualityFaceCentre(image, FACES); }),
            "TaggerImageQuality: Region of segmenter Faces is not a face region");
}

TEST(QualityNetworkInputSize, TransposesTheLandscapeInputForPortraits) {
  const cv::Size landscape(384, 256);
  EXPECT_EQ(qualityNetworkInputSize(landscape, 1.5), cv::Size(384, 256));
  EXPECT_EQ(qualityNetworkInputSize(landscape, 1.0), cv::Size(384, 256));
  EXPECT_EQ(qualityNetworkInputSize(landscape, 0.75), cv::Size(256, 384));
  // NaN is expected to go with the portraits, as an ordered comparison with it is false.
  EXPECT_EQ(qualityNetworkInputSize(landscape, std::numeric_limits<double>::quiet_NaN()),
            cv::Size(256, 384));
  // Whichever way the landscape input is given, its longer side goes along the longer side.
  EXPECT_EQ(qualityNetworkInputSize({256, 384}, 1.5), cv::Size(384, 256));
}

}  // namespace
