/*
 * Checks that the visual hash suits the grouping of bursts: near for altered frames of one
 * photograph, far between different photographs. It also covers grey and empty images, and tests
 * the bit count behind hashDistance on fixed values.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "culling/BurstGrouping.hpp"
#include "culling/VisualHash.hpp"
#include "support/BurstFrames.hpp"
#include "support/RequireSamplePhotographs.hpp"
#include "support/SampleImages.hpp"

namespace vyr::host {
namespace {

const std::vector<std::string> PHOTOGRAPHS = {"baboon.jpg",   "fruits.jpg",       "butterfly.jpg",
                                              "building.jpg", "HappyFish.jpg",    "home.jpg",
                                              "messi5.jpg",   "starry_night.jpg", "orange.jpg"};

TEST(VisualHash, StaysNearForEveryFrameOfABurstAndFarForOtherPhotographs) {
  VYR_SKIP_WITHOUT_SAMPLE_PHOTOGRAPHS();
  // Taken from the default grouping settings, so that a change of that limit is tested against
  // real photographs at once.
  const int nearEnough = GroupingSettings{}.hashDistance;
  std::vector<std::uint64_t> originals;
  for (const std::string& name : PHOTOGRAPHS) {
    const cv::Mat photograph = cv::imread(test::samplePhotograph(name).string());
    const std::uint64_t original = visualHash(photograph);
    for (const test::FrameChange& change : test::burstChanges()) {
      // Each changed frame is compared with the unchanged photograph, not with the other changed
      // frames.
      EXPECT_LE(hashDistance(original, visualHash(test::changedFrame(photograph, change))),
                nearEnough)
          << name << ", " << change.name;
    }
    originals.push_back(original);
  }
  for (std::size_t first = 0; first < originals.size(); ++first) {
    // Starting after the first index compares each pair once and no photograph with itself.
    for (std::size_t second = first + 1; second < originals.size(); ++second) {
      EXPECT_GT(hashDistance(originals[first], originals[second]), nearEnough)
          << PHOTOGRAPHS[first] << ", " << PHOTOGRAPHS[second];
    }
  }
}

TEST(VisualHash, IsTheSameForAColourPhotographAndItsGreyLevels) {
  VYR_SKIP_WITHOUT_SAMPLE_PHOTOGRAPHS();
  const cv::Mat photograph = cv::imread(test::samplePhotograph("fruits.jpg").string());
  cv::Mat grey;
  // OpenCV loads colour images in the order blue, green, red, so the conversion must start from
  // BGR.
  cv::cvtColor(photograph, grey, cv::COLOR_BGR2GRAY);
  EXPECT_EQ(visualHash(photograph), visualHash(grey));
}

TEST(VisualHash, RefusesAnEmptyImage) {
  EXPECT_THROW(visualHash(cv::Mat()), std::invalid_argument);
}

TEST(HashDistance, CountsTheBitsThatDiffer) {
  EXPECT_EQ(hashDistance(0, 0), 0);
  EXPECT_EQ(hashDistance(0, ~std::uint64_t{0}), 64);
  EXPECT_EQ(hashDistance(0xF0, 0x0F), 8);
  // The highest and the lowest bit are set, so a count that drops either end of the 64 bits fails.
  EXPECT_EQ(hashDistance(0x8000000000000001ULL, 0), 2);
  EXPECT_EQ(hashDistance(0x5555555555555555ULL, 0xAAAAAAAAAAAAAAAAULL), 64);
  // The sixteen hexadecimal digits each occur once, and together they hold 32 set bits.
  EXPECT_EQ(hashDistance(0x0123456789ABCDEFULL, 0), 32);
  // The top bytes differ in one bit, FF against 7F, and the lowest bit is the second.
  EXPECT_EQ(hashDistance(0xFF00000000000000ULL, 0x7F00000000000001ULL), 2);
}

}  // namespace
}  // namespace vyr::host
