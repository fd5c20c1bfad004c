#include <vyr/algorithms/tagging/QualityWindow.hpp>

#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

namespace {

using vyr::algorithms::tagging::qualityNetworkWindow;

struct WindowCase {
  std::string name;
  cv::Size resized;
  cv::Size target;
  cv::Point2f centre;
  cv::Rect expected;
};

class QualityNetworkWindow : public testing::TestWithParam<WindowCase> {};

TEST_P(QualityNetworkWindow, CutsTheTargetSizeAroundTheCentreInsideTheImage) {
  const WindowCase& testCase = GetParam();
  EXPECT_EQ(qualityNetworkWindow(testCase.resized, testCase.target, testCase.centre),
            testCase.expected);
}

constexpr float NOT_A_NUMBER = std::numeric_limits<float>::quiet_NaN();

// 640 x 480 covered at 224 x 224 is 299 x 224: p = 0.5 x 299 = 149.5, rounded half away from
// zero to 150, half = 112, start = min(max(150, 112), 299 - 224 + 112) - 112 = 38.
INSTANTIATE_TEST_SUITE_P(
    TaggerImageQuality, QualityNetworkWindow,
    testing::Values(
        WindowCase{"CentredColumns", {299, 224}, {224, 224}, {0.5F, 0.5F}, {38, 0, 224, 224}},
        WindowCase{"FaceNearTheLeftEdge", {299, 224}, {224, 224}, {0.1F, 0.5F}, {0, 0, 224, 224}},
        WindowCase{
            "FaceNearTheRightEdge", {299, 224}, {224, 224}, {0.95F, 0.5F}, {75, 0, 224, 224}},
        WindowCase{
            "FaceFarOutsideTheImage", {299, 224}, {224, 224}, {1e30F, 0.5F}, {75, 0, 224, 224}},
        WindowCase{
            "CentreNotANumber", {299, 224}, {224, 224}, {NOT_A_NUMBER, 0.5F}, {0, 0, 224, 224}},
        WindowCase{
            "CentredRowsOfAPortrait", {224, 299}, {224, 224}, {0.5F, 0.5F}, {0, 38, 224, 224}},
        // An odd target: half is rounded up, p = 0.3 x 301 = 90.3 to 90, start = 90 - 81 = 9.
        WindowCase{"OddTargetRows", {224, 301}, {224, 161}, {0.5F, 0.3F}, {0, 9, 224, 161}},
        WindowCase{"FitsAlready", {224, 160}, {224, 160}, {0.9F, 0.9F}, {0, 0, 224, 160}},
        // Rows win when both sides exceed their targets.
        WindowCase{"BothSidesLarger", {300, 300}, {224, 224}, {0.5F, 0.5F}, {0, 38, 300, 224}}),
    [](const testing::TestParamInfo<WindowCase>& info) { return info.param.name; });

}  // namespace

namespace {

using vyr::algorithms::tagging::qualityDetailWindow;

// A guide at a quarter of a 1600 x 1200 image, flat grey but for a patch of noise whose
// top-left corner is at `patch` (guide pixels).
cv::Mat guideWithDetailAt(const cv::Point& patch) {
  cv::Mat guide(300, 400, CV_8UC3, cv::Scalar::all(120));
  cv::Mat noise(40, 40, CV_8UC3);
  cv::randu(noise, 0, 256);
  noise.copyTo(guide(cv::Rect(patch, noise.size())));
  return guide;
}

TEST(QualityDetailWindow, CentresTheWindowOnTheSubjectInsideTheImage) {
  const cv::Mat guide = guideWithDetailAt({10, 10});
  const cv::Size image(1600, 1200);
  const cv::Size window(256, 256);
  EXPECT_EQ(qualityDetailWindow(guide, image, window, cv::Point2f(800, 600)),
            cv::Rect(672, 472, 256, 256));
  // Near the ends the window stays inside, whatever the detail.
  EXPECT_EQ(qualityDetailWindow(guide, image, window, cv::Point2f(1590, 20)),
            cv::Rect(1344, 0, 256, 256));
  EXPECT_EQ(qualityDetailWindow(guide, image, window, cv::Point2f(-50, 5000)),
            cv::Rect(0, 944, 256, 256));
}

TEST(QualityDetailWindow, FindsTheMostDetailedPlaceOfTheGuideAtTheImagesScale) {
  const cv::Size image(1600, 1200);
  const cv::Size window(256, 256);
  // The patch spans guide pixels 200 to 240 by 100 to 140, image pixels 800 to 960 by 400 to
  // 560; the window of 64 guide pixels that holds it starts on the 16-pixel grid at or before.
  const cv::Rect found = qualityDetailWindow(guideWithDetailAt({200, 100}), image, window, {});
  EXPECT_EQ(found.size(), window);
  EXPECT_TRUE(found.contains({800, 400}) && found.contains({959, 559})) << found;
  // A grey guide gives the same place.
  cv::Mat grey;
  cv::cvtColor(guideWithDetailAt({200, 100}), grey, cv::COLOR_BGR2GRAY);
  EXPECT_EQ(qualityDetailWindow(grey, image, window, {}), found);
  // The far corner is a candidate too.
  const cv::Rect corner = qualityDetailWindow(guideWithDetailAt({360, 260}), image, window, {});
  EXPECT_EQ(corner, cv::Rect(1344, 944, 256, 256));
}

TEST(QualityDetailWindow, TakesTheCentreOfAGuideWithoutDetail) {
  const cv::Mat flat(300, 400, CV_8UC1, cv::Scalar(90));
  EXPECT_EQ(qualityDetailWindow(flat, {1600, 1200}, {256, 256}, {}), cv::Rect(672, 472, 256, 256));
  // A window as large as the image is the image.
  EXPECT_EQ(qualityDetailWindow(flat, {256, 256}, {256, 256}, {}), cv::Rect(0, 0, 256, 256));
}

TEST(QualityDetailWindow, RefusesAWindowLargerThanTheImageAndAnEmptyGuide) {
  const cv::Mat flat(30, 40, CV_8UC1, cv::Scalar(90));
  EXPECT_THROW(qualityDetailWindow(flat, {200, 300}, {256, 256}, {}), std::invalid_argument);
  EXPECT_THROW(qualityDetailWindow(cv::Mat(), {400, 300}, {256, 256}, {}), std::invalid_argument);
}

}  // namespace
