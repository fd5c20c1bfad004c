/*
 * Pins the rules by which combineWithDetail joins the tagger's view of the frame with a detail
 * network's view of some windows in it. The score mixes in the best window, noise may come from
 * either view, blur is decided by the subject's window, which must come first in the list, and a
 * resulting cause tag holds the score below the high band. The table varies strengths and
 * thresholds to check the tags; the tests after it check the score, the reported causes and a
 * detail network without causes.
 */
#include "rating/DetailCombination.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace vyr::host {
namespace {

constexpr unsigned int BLURRY = 4;
constexpr unsigned int NOISY = 5;
constexpr unsigned int OUT_OF_FOCUS = 10;
// The lower edge of the high band, which a score with a cause tag has to stay below.
constexpr float HIGH = 0.7F;

const std::vector<CauseTag> TAGGER_TAGS = {{"blur", 0.5F, BLURRY}, {"noise", 0.4F, NOISY}};

DetailNetworkConfiguration detailConfiguration(float blurThreshold, float noiseThreshold,
                                               std::optional<unsigned int> outOfFocus) {
  DetailNetworkConfiguration detail;
  detail.share = 0.5F;
  detail.causes = CauseConfiguration{
      "causes", {{"blur", blurThreshold, BLURRY}, {"noise", noiseThreshold, NOISY}}, {}};
  detail.outOfFocusTagIndex = outOfFocus;
  return detail;
}

DetailWindow window(float score, float blur, float noise) {
  return {{0.0F, 0.0F, 0.1F, 0.1F}, score, {{"blur", blur}, {"noise", noise}}};
}

using Tags = std::vector<std::pair<unsigned int, float>>;

// One row of the rule table: strengths from both views go in, tag indices with their scores come
// out. A detail blur threshold of 1 or more means that the detail view never gives blur.
struct CombinationCase {
  std::string name;
  float taggerBlur;
  float taggerNoise;
  // The subject's window first.
  std::vector<DetailWindow> windows;
  float detailBlurThreshold;
  std::optional<unsigned int> outOfFocus;
  Tags expectedTags;
};

class Combination : public testing::TestWithParam<CombinationCase> {};

// Tagger thresholds: blur 0.5, noise 0.4; detail thresholds: blur as given, noise 0.6.
TEST_P(Combination, GivesTheCauseTagsOfTheRules) {
  const CombinationCase& example = GetParam();
  const DetailCombination combination = combineWithDetail(
      0.6F, {{"blur", example.taggerBlur}, {"noise", example.taggerNoise}}, TAGGER_TAGS,
      example.windows, detailConfiguration(example.detailBlurThreshold, 0.6F, example.outOfFocus),
      HIGH);
  // A wrong count ends the test here, before the loop could index past the end of causeTags.
  ASSERT_EQ(combination.causeTags.size(), example.expectedTags.size());
  for (std::size_t index = 0; index < example.expectedTags.size(); ++index) {
    EXPECT_EQ(combination.causeTags[index].first, example.expectedTags[index].first) << index;
    EXPECT_NEAR(combination.causeTags[index].second, example.expectedTags[index].second, 1e-6F)
        << index;
  }
}

// A tag's score is how far the strength lies between its threshold and 1: (strength - threshold) /
// (1 - threshold). Tagger noise 0.7 gives (0.7 - 0.4) / 0.6 = 0.5, detail noise 0.9 gives (0.9 -
// 0.6) / 0.4 = 0.75, and the larger wins. In the blurred frame the tagger's 0.75 gives 0.5 and the
// window's 0.6 only 0.2, so 0.5 stands. With a threshold of 1.0 even a strength of 1.0 gives no
// tag.
INSTANTIATE_TEST_SUITE_P(
    Rules, Combination,
    testing::Values(
        CombinationCase{"NothingAboveAnyThreshold",
                        0.2F,
                        0.1F,
                        {window(0.9F, 0.1F, 0.1F)},
                        0.5F,
                        OUT_OF_FOCUS,
                        {}},
        // Noise: either view may give it, the tag's score the larger of the two.
        CombinationCase{"TaggerAloneGivesNoise",
                        0.2F,
                        0.7F,
                        {window(0.9F, 0.1F, 0.1F)},
                        0.5F,
                        OUT_OF_FOCUS,
                        {{NOISY, 0.5F}}},
        CombinationCase{"DetailAloneGivesNoise",
                        0.2F,
                        0.1F,
                        {window(0.9F, 0.1F, 0.8F), window(0.9F, 0.1F, 0.9F)},
                        0.5F,
                        OUT_OF_FOCUS,
                        {{NOISY, 0.5F}}},
        CombinationCase{"BothGiveNoiseWithTheLargerScore",
                        0.2F,
                        0.7F,
                        {window(0.9F, 0.1F, 0.9F)},
                        0.5F,
                        OUT_OF_FOCUS,
                        {{NOISY, 0.75F}}},
        // The weakest window speaks for the detail view: noise in one window only is no noise.
        CombinationCase{"NoiseInOneWindowOnlyIsNone",
                        0.2F,
                        0.1F,
                        {window(0.9F, 0.1F, 0.9F), window(0.9F, 0.1F, 0.2F)},
                        0.5F,
                        OUT_OF_FOCUS,
                        {}},
        // Blur: the subject's window decides.
        CombinationCase{"SharpSubjectBeforeABlurredBackgroundIsNotBlurry",
                        0.9F,
                        0.1F,
                        {window(0.9F, 0.1F, 0.1F), window(0.2F, 0.9F, 0.1F)},
                        0.5F,
                        OUT_OF_FOCUS,
                        {}},
        CombinationCase{"BlurredSubjectInASharpFrameIsOutOfFocus",
                        0.2F,
                        0.1F,
                        {window(0.2F, 0.8F, 0.1F), window(0.9F, 0.1F, 0.1F)},
                        0.5F,
                        OUT_OF_FOCUS,
                        {{OUT_OF_FOCUS, 0.6F}}},
        CombinationCase{"BlurredSubjectInABlurredFrameIsBlurry",
                        0.75F,
                        0.1F,
                        {window(0.2F, 0.6F, 0.1F)},
                        0.5F,
                        OUT_OF_FOCUS,
                        {{BLURRY, 0.5F}}},
        CombinationCase{"WithoutAnOutOfFocusTagABlurredSubjectIsBlurry",
                        0.2F,
                        0.1F,
                        {window(0.2F, 0.8F, 0.1F)},
                        0.5F,
                        std::nullopt,
                        {{BLURRY, 0.6F}}},
        // A detail view that never gives blur leaves it to the tagger.
        CombinationCase{"ADetailViewThatNeverGivesBlurLeavesItToTheTagger",
                        0.75F,
                        0.1F,
                        {window(0.9F, 0.1F, 0.1F)},
                        1.5F,
                        OUT_OF_FOCUS,
                        {{BLURRY, 0.5F}}},
        CombinationCase{"ADetailViewThatNeverGivesBlurIgnoresItsBlur",
                        0.2F,
                        0.1F,
                        {window(0.2F, 1.0F, 0.1F)},
                        1.0F,
                        OUT_OF_FOCUS,
                        {}}),
    [](const testing::TestParamInfo<CombinationCase>& info) { return info.param.name; });

struct ScoreCase {
  float tagger;
  std::vector<float> windowScores;
  float taggerNoise;
  float expectedScore;
};

// The best window's score is mixed in by its share; a cause tag holds the score below the high
// band, lower for a lower score.
TEST(Combination, MixesTheBestWindowAndHoldsADefectiveScoreBelowHigh) {
  // With a share of 0.5 the first row is 0.6 x 0.5 + 1.0 x 0.5 = 0.8, using the best of three
  // windows and not their mean of 0.7. In the third row the 0.2 of the sum is 1 - 0.8. In the last
  // the bound is 0.7 - 0.001 - 0.05 x 0.75 = 0.6615, which 0.25 is already under.
  const std::vector<ScoreCase> cases = {
      {0.6F, {0.4F, 1.0F, 0.7F}, 0.1F, 0.8F},
      {0.2F, {0.3F}, 0.1F, 0.25F},
      // 0.8 held to 0.7 - 0.001 - 0.05 x 0.2.
      {0.6F, {1.0F}, 0.9F, 0.689F},
      // 0.25 stays below the bound.
      {0.2F, {0.3F}, 0.9F, 0.25F},
  };
  for (const ScoreCase& example : cases) {
    std::vector<DetailWindow> windows;
    for (const float score : example.windowScores) {
      // Both causes stay under their detail thresholds, so a tag can come only from the tagger's
      // noise.
      windows.push_back(window(score, 0.1F, 0.1F));
    }
    const DetailCombination combination = combineWithDetail(
        example.tagger, {{"blur", 0.1F}, {"noise", example.taggerNoise}}, TAGGER_TAGS, windows,
        detailConfiguration(0.5F, 0.6F, OUT_OF_FOCUS), HIGH);
    EXPECT_NEAR(combination.score, example.expectedScore, 1e-6F) << example.tagger;
    EXPECT_EQ(combination.causeTags.empty(), example.taggerNoise < 0.4F);
  }
}

TEST(Combination, ReportsEachCausesWeakestWindow) {
  // The weakest strengths sit in different windows, blur 0.3 in the first and noise 0.2 in the
  // second, so each cause has to be reduced over the windows by itself.
  const DetailCombination combination = combineWithDetail(
      0.5F, {{"blur", 0.1F}, {"noise", 0.1F}}, TAGGER_TAGS,
      {window(0.5F, 0.3F, 0.9F), window(0.5F, 0.7F, 0.2F), window(0.5F, 0.4F, 0.6F)},
      detailConfiguration(0.5F, 0.6F, OUT_OF_FOCUS), HIGH);
  ASSERT_EQ(combination.detailCauses.size(), 2U);
  EXPECT_EQ(combination.detailCauses[0].name, "blur");
  EXPECT_FLOAT_EQ(combination.detailCauses[0].strength, 0.3F);
  EXPECT_EQ(combination.detailCauses[1].name, "noise");
  EXPECT_FLOAT_EQ(combination.detailCauses[1].strength, 0.2F);
}

// A detail network that states no causes leaves the causes to the tagger.
TEST(Combination, WithoutDetailCausesTheTaggersCausesDecide) {
  // No causes and no out-of-focus tag are set, and the single window below carries no strengths
  // either.
  DetailNetworkConfiguration detail;
  detail.share = 0.25F;
  const DetailCombination combination =
      combineWithDetail(0.4F, {{"blur", 0.9F}, {"noise", 0.1F}}, TAGGER_TAGS,
                        {{{0.0F, 0.0F, 0.1F, 0.1F}, 0.8F, {}}}, detail, HIGH);
  // 0.4 x 0.75 + 0.8 x 0.25 = 0.5, which is under the bound for a tagged score, so the blur tag
  // does not lower it.
  EXPECT_NEAR(combination.score, 0.5F, 1e-6F);
  EXPECT_TRUE(combination.detailCauses.empty());
  ASSERT_EQ(combination.causeTags.size(), 1U);
  EXPECT_EQ(combination.causeTags[0].first, BLURRY);
  // Blur 0.9 over the tagger's threshold of 0.5: (0.9 - 0.5) / 0.5 = 0.8.
  EXPECT_NEAR(combination.causeTags[0].second, 0.8F, 1e-6F);
}

}  // namespace
}  // namespace vyr::host
