/*
 * Checks that the sharpness measure separates blurred frames of a burst from unblurred ones. Each
 * sample photograph is put through the same list of changes, and the results are judged against
 * the sharpest of that photograph's own frames, the way grouping judges a burst.
 */
#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include "culling/FrameLook.hpp"
#include "support/BurstFrames.hpp"
#include "support/RequireSamplePhotographs.hpp"
#include "support/SampleImages.hpp"

namespace vyr::host {
namespace {

// The share of the sharpest frame below which grouping takes a frame of a burst for soft.
constexpr double SOFT_SHARE = 0.25;

TEST(FrameSharpness, TellsTheShakenFramesOfABurstFromTheSharpOnesWhateverTheirExposure) {
  VYR_SKIP_WITHOUT_SAMPLE_PHOTOGRAPHS();
  for (const std::string name : {"baboon.jpg", "fruits.jpg", "HappyFish.jpg", "home.jpg",
                                 "messi5.jpg", "orange.jpg", "building.jpg", "aero3.jpg"}) {
    const cv::Mat photograph = cv::imread(test::samplePhotograph(name).string());
    std::vector<double> sharpness;
    for (const test::FrameChange& change : test::burstChanges()) {
      sharpness.push_back(frameSharpness(test::changedFrame(photograph, change)));
    }
    // The limit is relative because sharpness also depends on the subject, so values of different
    // photographs are not compared.
    const double sharpest = *std::max_element(sharpness.begin(), sharpness.end());
    for (std::size_t index = 0; index < sharpness.size(); ++index) {
      const test::FrameChange& change = test::burstChanges()[index];
      // A change without blur must reach the limit and one with blur must miss it; the equality
      // below checks both directions.
      const bool sharp = change.blur == 0.0;
      EXPECT_EQ(sharpness[index] >= SOFT_SHARE * sharpest, sharp) << name << ", " << change.name;
    }
  }
}

TEST(FrameSharpness, IsNoneForAFlatImageAndRefusesAnEmptyOne) {
  // A single colour has no detail, which is a valid result of exactly zero, whereas an image
  // without pixels is an error.
  EXPECT_EQ(frameSharpness(cv::Mat(40, 60, CV_8UC3, cv::Scalar(90, 120, 200))), 0.0);
  EXPECT_THROW(frameSharpness(cv::Mat()), std::invalid_argument);
}

}  // namespace
}  // namespace vyr::host
