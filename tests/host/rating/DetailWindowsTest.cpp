#include "rating/DetailWindows.hpp"

#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

namespace vyr::host {
namespace {

// A flat guide with textured patches, the first one the strongest.
cv::Mat guideWithPatches(const cv::Size& size, const std::vector<cv::Rect>& patches) {
  cv::Mat guide(size, CV_8UC3, cv::Scalar(90, 90, 90));
  int contrast = 120;
  for (const cv::Rect& patch : patches) {
    for (int y = patch.y; y < patch.y + patch.height; ++y) {
      for (int x = patch.x + (y % 2); x < patch.x + patch.width; x += 2) {
        guide.at<cv::Vec3b>(y, x) = cv::Vec3b::all(static_cast<std::uint8_t>(90 + contrast));
      }
    }
    contrast -= 40;
  }
  return guide;
}

cv::Rect scaled(const cv::Rect& guideRect, int factor) {
  return {guideRect.x * factor, guideRect.y * factor, guideRect.width * factor,
          guideRect.height * factor};
}

// The guide is a quarter of the photograph: the windows of 64 pixels cover 16 of the guide's.
TEST(DetailWindows, TakeTheMostDetailedPlacesInOrderWithoutOverlap) {
  const std::vector<cv::Rect> patches = {{20, 4, 16, 16}, {80, 50, 16, 16}, {4, 56, 16, 16}};
  const cv::Mat guide = guideWithPatches({120, 80}, patches);
  const std::vector<cv::Rect> windows =
      placeDetailWindows(guide, {480, 320}, {64, 64}, std::nullopt, 3);
  ASSERT_EQ(windows.size(), 3U);
  for (std::size_t index = 0; index < windows.size(); ++index) {
    // Each window holds most of its patch.
    const cv::Rect patch = scaled(patches[index], 4);
    EXPECT_GE((windows[index] & patch).area(), patch.area() / 2) << index;
    EXPECT_EQ(windows[index].size(), cv::Size(64, 64));
    EXPECT_EQ(windows[index] & cv::Rect(0, 0, 480, 320), windows[index]) << index;
    for (std::size_t other = 0; other < index; ++other) {
      EXPECT_TRUE((windows[index] & windows[other]).empty()) << index << " " << other;
    }
  }
}

// With a subject the first window is centred on it; the next ones avoid it even where the
// guide's detail is strongest next to it.
TEST(DetailWindows, CentreTheFirstOnTheSubjectAndKeepTheOthersApart) {
  const cv::Mat guide = guideWithPatches({120, 80}, {{50, 30, 24, 20}});
  const std::vector<cv::Rect> windows =
      placeDetailWindows(guide, {480, 320}, {64, 64}, cv::Point2f(100.0F, 250.0F), 2);
  ASSERT_EQ(windows.size(), 2U);
  EXPECT_EQ(windows[0], cv::Rect(68, 218, 64, 64));
  EXPECT_TRUE((windows[0] & windows[1]).empty());
  EXPECT_GE((windows[1] & scaled({50, 30, 24, 20}, 4)).area(), 64 * 64 / 2);
}

// A subject of coarse structure (blocks of 4 guide pixels) that loses its fine detail to a miss
// of focus keeps the subject's window against a sharp place of faint fine texture; the other
// windows still go by fine detail.
TEST(DetailWindows, KeepTheSubjectsWindowOnItsStructureWhenItIsBlurred) {
  const cv::Rect subject(20, 4, 16, 16);
  const cv::Rect texture(80, 50, 16, 16);
  cv::Mat sharp(80, 120, CV_8UC3, cv::Scalar::all(90));
  for (int y = subject.y; y < subject.y + subject.height; ++y) {
    for (int x = subject.x; x < subject.x + subject.width; ++x) {
      if ((((x - subject.x) / 4) + ((y - subject.y) / 4)) % 2 == 0) {
        sharp.at<cv::Vec3b>(y, x) = cv::Vec3b::all(190);
      }
    }
  }
  for (const double blur : {0.0, 1.0, 2.0, 3.0}) {
    cv::Mat guide = sharp.clone();
    if (blur > 0.0) {
      cv::GaussianBlur(sharp, guide, cv::Size(), blur);
    }
    for (int y = texture.y; y < texture.y + texture.height; ++y) {
      for (int x = texture.x + (y % 2); x < texture.x + texture.width; x += 2) {
        guide.at<cv::Vec3b>(y, x) = cv::Vec3b::all(120);
      }
    }
    const std::vector<cv::Rect> windows =
        placeDetailWindows(guide, {480, 320}, {64, 64}, std::nullopt, 2);
    ASSERT_EQ(windows.size(), 2U) << blur;
    EXPECT_GE((windows[0] & scaled(subject, 4)).area(), 64 * 64 / 2) << blur;
    EXPECT_GE((windows[1] & scaled(texture, 4)).area(), 64 * 64 / 2) << blur;
  }
}

// A photograph with room for two windows side by side gives no third that overlaps them, and
// none beside a subject's window in its middle.
TEST(DetailWindows, GiveFewerWindowsWhereNoMoreFitApart) {
  const cv::Mat guide = guideWithPatches({40, 20}, {{0, 0, 20, 20}, {20, 0, 20, 20}});
  const std::vector<cv::Rect> windows =
      placeDetailWindows(guide, {160, 80}, {80, 80}, cv::Point2f(40.0F, 40.0F), 3);
  ASSERT_EQ(windows.size(), 2U);
  EXPECT_TRUE((windows[0] & windows[1]).empty());
  // The strongest structure is where the two patches meet, in the middle.
  EXPECT_EQ(placeDetailWindows(guide, {160, 80}, {80, 80}, std::nullopt, 3),
            std::vector<cv::Rect>{cv::Rect(40, 0, 80, 80)});
  EXPECT_EQ(placeDetailWindows(guide, {160, 80}, {80, 80}, std::nullopt, 1).size(), 1U);
  EXPECT_THROW(placeDetailWindows(guide, {160, 80}, {81, 81}, std::nullopt, 1),
               std::invalid_argument);
}

}  // namespace
}  // namespace vyr::host
