/*
 * Checks that stars follow a photograph's rank within its run and not the height of its score.
 * Fixed cases compare the stars position by position with unsorted scores, and a second test
 * checks the proportions on larger runs.
 */
#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "culling/StarsByRank.hpp"

namespace vyr::host {
namespace {

struct RankCase {
  std::string name;
  std::vector<float> scores;
  std::vector<int> expectedStars;
};

class StarsByRank : public testing::TestWithParam<RankCase> {};

TEST_P(StarsByRank, GivesStarsByTheShareOfTheRunAboveEachScore) {
  EXPECT_EQ(starsByRank(GetParam().scores), GetParam().expectedStars);
}

// What counts is the share of scores strictly above. In EqualScoresEqualStars nothing lies above
// the three 0.5 scores, so each gets five stars, while three quarters of the run lie above 0.2,
// which gets two.
INSTANTIATE_TEST_SUITE_P(
    Cases, StarsByRank,
    testing::Values(
        RankCase{"TenScoresOneTenthEach",
                 {0.91F, 0.82F, 0.83F, 0.74F, 0.75F, 0.76F, 0.77F, 0.58F, 0.59F, 0.1F},
                 {5, 4, 4, 3, 3, 3, 3, 2, 2, 1}},
        // Scores all high, as in a shoot of good photographs: still one five stars in ten.
        RankCase{"AllHighScores",
                 {0.95F, 0.951F, 0.952F, 0.953F, 0.954F, 0.955F, 0.956F, 0.957F, 0.958F, 0.959F},
                 {1, 2, 2, 3, 3, 3, 3, 4, 4, 5}},
        RankCase{"EqualScoresEqualStars", {0.5F, 0.5F, 0.5F, 0.2F}, {5, 5, 5, 2}},
        RankCase{"OnePhotograph", {0.3F}, {5}}, RankCase{"NoPhotograph", {}, {}}),
    [](const testing::TestParamInfo<RankCase>& info) { return info.param.name; });

TEST(StarsByRankShare, GivesFiveStarsToNoMoreThanATenthOfALargeRun) {
  for (const std::size_t count : {14U, 37U, 100U, 1001U}) {
    std::vector<float> scores(count);
    // Distinct scores rule out ties, which could push the number of five stars past a tenth.
    std::iota(scores.begin(), scores.end(), 0.0F);
    const std::vector<int> stars = starsByRank(scores);
    const auto fives = static_cast<std::size_t>(std::count(stars.begin(), stars.end(), 5));
    // Allows a tenth rounded up: for 14 photographs, 10 times the fives may be at most 23, so two
    // are allowed.
    EXPECT_LE(fives * 10, count + 9) << count;
    EXPECT_GE(fives, 1U) << count;
    EXPECT_GT(std::count(stars.begin(), stars.end(), 1), 0) << count;
  }
}

}  // namespace
}  // namespace vyr::host
