#include <vyr/algorithms/tagging/QualityWindow.hpp>

#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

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
