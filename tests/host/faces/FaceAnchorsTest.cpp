#include "faces/FaceAnchors.hpp"

#include <cmath>
#include <stdexcept>

#include <gtest/gtest.h>

namespace vyr::host {
namespace {

TEST(FaceAnchors, LaysOutTheGridsOfBothMediaPipeDetectors) {
  struct Case {
    AnchorLayout layout;
    std::size_t count;
    // The anchor at `probe` and where its centre lies.
    std::size_t probe;
    cv::Point2f centre;
  };
  const Case cases[] = {
      // Short range: a 16 x 16 grid with 2 anchors per cell, then an 8 x 8 grid with 6.
      {{128, {8, 16, 16, 16}, true}, 896, 0, {0.5F / 16, 0.5F / 16}},
      {{128, {8, 16, 16, 16}, true}, 896, 3, {1.5F / 16, 0.5F / 16}},
      {{128, {8, 16, 16, 16}, true}, 896, 2 * 16 * 16, {0.5F / 8, 0.5F / 8}},
      {{128, {8, 16, 16, 16}, true}, 896, 2 * 16 * 16 + 6 * 9, {1.5F / 8, 1.5F / 8}},
      // Full range: one 48 x 48 grid, one anchor per cell, row by row.
      {{192, {4}, false}, 2304, 0, {0.5F / 48, 0.5F / 48}},
      {{192, {4}, false}, 2304, 48 + 2, {2.5F / 48, 1.5F / 48}},
      {{192, {4}, false}, 2304, 2303, {47.5F / 48, 47.5F / 48}},
  };
  for (const Case& c : cases) {
    const auto anchors = anchorCentres(c.layout);
    ASSERT_EQ(anchors.size(), c.count);
    EXPECT_FLOAT_EQ(anchors[c.probe].x, c.centre.x) << c.probe;
    EXPECT_FLOAT_EQ(anchors[c.probe].y, c.centre.y) << c.probe;
  }
}

// One anchor's raw values: box centre offset, size, then the six key points, in input pixels.
std::vector<float> rawBox(float dx, float dy, float width, float height) {
  std::vector<float> values(VALUES_PER_ANCHOR, 0.0F);
  values[0] = dx;
  values[1] = dy;
  values[2] = width;
  values[3] = height;
  values[4] = -10.0F;  // right eye, left of the centre
  values[5] = -5.0F;
  values[6] = 10.0F;  // left eye
  values[7] = -5.0F;
  return values;
}

float logit(float probability) { return std::log(probability / (1.0F - probability)); }

TEST(FaceAnchors, DecodesBoxesAndEyesRelativeToTheirAnchorsAndDropsWeakScores) {
  const std::vector<cv::Point2f> anchors = {{0.25F, 0.25F}, {0.75F, 0.5F}};
  std::vector<float> boxes = rawBox(20.0F, -10.0F, 40.0F, 60.0F);
  const std::vector<float> second = rawBox(0.0F, 0.0F, 20.0F, 20.0F);
  boxes.insert(boxes.end(), second.begin(), second.end());
  const std::vector<float> scores = {logit(0.9F), logit(0.4F)};

  const auto candidates = decodeCandidates(boxes, scores, anchors, 200, 0.5F);
  ASSERT_EQ(candidates.size(), 1U);
  const Candidate& face = candidates[0];
  EXPECT_NEAR(face.score, 0.9F, 1e-5F);
  // Centre (0.25 + 20/200, 0.25 - 10/200) = (0.35, 0.2), size (0.2, 0.3).
  EXPECT_NEAR(face.box.x, 0.25F, 1e-6F);
  EXPECT_NEAR(face.box.y, 0.05F, 1e-6F);
  EXPECT_NEAR(face.box.width, 0.2F, 1e-6F);
  EXPECT_NEAR(face.box.height, 0.3F, 1e-6F);
  // Key points are relative to the anchor, not to the box.
  EXPECT_NEAR(face.rightEye.x, 0.2F, 1e-6F);
  EXPECT_NEAR(face.rightEye.y, 0.225F, 1e-6F);
  EXPECT_NEAR(face.leftEye.x, 0.3F, 1e-6F);
}

TEST(FaceAnchors, ClipsExtremeRawScoresInsteadOfOverflowing) {
  const std::vector<cv::Point2f> anchors = {{0.5F, 0.5F}, {0.5F, 0.5F}};
  std::vector<float> boxes = rawBox(0, 0, 10, 10);
  boxes.insert(boxes.end(), boxes.begin(), boxes.end());
  const auto candidates = decodeCandidates(boxes, {1e30F, -1e30F}, anchors, 100, 0.5F);
  ASSERT_EQ(candidates.size(), 1U);
  EXPECT_FLOAT_EQ(candidates[0].score, 1.0F);
}

TEST(FaceAnchors, RejectsOutputsThatDoNotMatchTheAnchors) {
  const std::vector<cv::Point2f> anchors(3);
  EXPECT_THROW(
      decodeCandidates(std::vector<float>(3 * VALUES_PER_ANCHOR), {0, 0}, anchors, 128, 0.5F),
      std::runtime_error);
  EXPECT_THROW(
      decodeCandidates(std::vector<float>(2 * VALUES_PER_ANCHOR), {0, 0, 0}, anchors, 128, 0.5F),
      std::runtime_error);
}

TEST(FaceAnchors, MergesOverlappingCandidatesIntoTheirScoreWeightedMean) {
  Candidate strong{{0.0F, 0.0F, 1.0F, 1.0F}, 0.75F, {0.2F, 0.3F}, {0.8F, 0.3F}};
  Candidate weak{{0.1F, 0.1F, 1.0F, 1.0F}, 0.25F, {0.4F, 0.3F}, {0.8F, 0.7F}};
  Candidate apart{{5.0F, 5.0F, 1.0F, 1.0F}, 0.5F, {5.2F, 5.3F}, {5.8F, 5.3F}};
  const auto merged = mergeOverlapping({weak, apart, strong}, 0.3F);
  ASSERT_EQ(merged.size(), 2U);
  // The strongest keeps its score; its box and eyes move a quarter of the way to the weak one.
  EXPECT_FLOAT_EQ(merged[0].score, 0.75F);
  EXPECT_NEAR(merged[0].box.x, 0.025F, 1e-6F);
  EXPECT_NEAR(merged[0].box.width, 1.0F, 1e-6F);
  EXPECT_NEAR(merged[0].rightEye.x, 0.25F, 1e-6F);
  EXPECT_NEAR(merged[0].leftEye.y, 0.4F, 1e-6F);
  // A candidate that overlaps nothing stays as it is.
  EXPECT_FLOAT_EQ(merged[1].score, 0.5F);
  EXPECT_FLOAT_EQ(merged[1].box.x, 5.0F);
}

TEST(FaceAnchors, KeepsCandidatesThatOverlapByNoMoreThanTheThreshold) {
  // Intersection 0.5, union 1.5: one third.
  const Candidate a{{0.0F, 0.0F, 1.0F, 1.0F}, 0.9F, {}, {}};
  const Candidate b{{0.5F, 0.0F, 1.0F, 1.0F}, 0.8F, {}, {}};
  EXPECT_NEAR(intersectionOverUnion(a.box, b.box), 1.0F / 3.0F, 1e-6F);
  EXPECT_EQ(mergeOverlapping({a, b}, 0.34F).size(), 2U);
  EXPECT_EQ(mergeOverlapping({a, b}, 0.33F).size(), 1U);
  EXPECT_FLOAT_EQ(intersectionOverUnion(a.box, cv::Rect2f(0, 0, 0, 0)), 0.0F);
}

}  // namespace
}  // namespace vyr::host
