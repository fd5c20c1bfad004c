/*
 * Checks how frames are split into bursts by capture time and visual hash, which frame of a group
 * becomes its pick, and what a group's id depends on. The cases build their frames with one
 * helper, pass them to groupFrames and compare the memberships by index, which relies on these
 * coming back in the order of the frames given. Ids are turned into letters first, so that a case
 * can state its expected groups without knowing any id.
 */
#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "culling/BurstGrouping.hpp"

namespace vyr::host {
namespace {

// Hashes that differ from SCENE_A in few bits, and one of another scene.
constexpr std::uint64_t SCENE_A = 0x0F0F0F0F0F0F0F0FULL;
constexpr std::uint64_t SCENE_A_MOVED = SCENE_A ^ 0x7ULL;  // 3 bits apart
constexpr std::uint64_t SCENE_B = ~SCENE_A;                // 64 bits apart

// The defaults make frames of equal score, unflawed and without a measured sharpness, so that
// grouping cases need to vary only key, time and hash.
BurstFrame frame(const std::string& key, std::optional<double> time,
                 std::optional<std::uint64_t> hash, float score = 0.5F, bool flawed = false,
                 std::optional<double> sharpness = std::nullopt) {
  BurstFrame made;
  made.key = key;
  made.captureTime = time;
  made.visualHash = hash;
  made.score = score;
  made.sharpness = sharpness;
  made.flawed = flawed;
  return made;
}

// Frames named by letters: the same letter for the frames expected in one group.
struct GroupingCase {
  std::string name;
  std::vector<BurstFrame> frames;
  std::string expectedGroups;
};

// Letters are handed out in the order in which ids first appear, so the ids x, y, x give "aba".
// Two results with the same division into groups therefore give the same text, whatever the ids
// are.
std::string groupLetters(const std::vector<GroupMembership>& memberships) {
  std::map<std::string, char> letters;
  std::string text;
  for (const GroupMembership& membership : memberships) {
    // The size is read before the insertion, so the first id gets 'a' and the second 'b'. For an
    // id already in the map, emplace changes nothing and returns the entry with its earlier
    // letter.
    const auto [found, added] =
        letters.emplace(membership.group, static_cast<char>('a' + letters.size()));
    text += found->second;
  }
  return text;
}

class BurstGrouping : public testing::TestWithParam<GroupingCase> {};

TEST_P(BurstGrouping, PutsTheFramesOfOneSceneTakenCloseTogetherInOneGroup) {
  const GroupingCase& grouping = GetParam();
  // The settings are a window of 3 seconds and a distance of at most 12 differing bits; the times
  // and hashes of the cases are chosen around these two limits.
  EXPECT_EQ(groupLetters(groupFrames(grouping.frames, GroupingSettings{3.0, 12})),
            grouping.expectedGroups);
}

// Time is measured from the latest frame of a group: frames at 0, 2.5, 5 and 7.5 seconds stay
// together although they span more than 3 seconds. Hashes chain in a similar way among untimed
// frames. In WithoutTimesCopiesAndChains frame 6 is 16 bits from SCENE_A, too far to join
// directly, but 8 bits from frame 4, which is itself 8 bits from SCENE_A. Frame 7 is 24 bits from
// both SCENE_A and frame 6, 32 from frame 4 and 40 from SCENE_B, so it stays alone as "c".
INSTANTIATE_TEST_SUITE_P(
    Cases, BurstGrouping,
    testing::Values(GroupingCase{"OneSceneWithinTheWindow",
                                 {frame("1", 10.0, SCENE_A), frame("2", 11.5, SCENE_A_MOVED),
                                  frame("3", 12.0, SCENE_A)},
                                 "aaa"},
                    GroupingCase{"OneSceneBeyondTheWindow",
                                 {frame("1", 10.0, SCENE_A), frame("2", 13.5, SCENE_A)},
                                 "ab"},
                    GroupingCase{"EachFrameWithinTheWindowOfTheLatest",
                                 {frame("1", 0.0, SCENE_A), frame("2", 2.5, SCENE_A),
                                  frame("3", 5.0, SCENE_A), frame("4", 7.5, SCENE_A_MOVED)},
                                 "aaaa"},
                    GroupingCase{"AnotherSceneWithinTheWindow",
                                 {frame("1", 10.0, SCENE_A), frame("2", 10.5, SCENE_B)},
                                 "ab"},
                    GroupingCase{"TwoScenesInterleaved",
                                 {frame("1", 0.0, SCENE_A), frame("2", 1.0, SCENE_B),
                                  frame("3", 2.0, SCENE_A_MOVED), frame("4", 2.5, SCENE_B)},
                                 "abab"},
                    GroupingCase{"GivenOutOfTheOrderTaken",
                                 {frame("1", 20.0, SCENE_A), frame("2", 0.0, SCENE_A),
                                  frame("3", 21.0, SCENE_A_MOVED), frame("4", 1.0, SCENE_A)},
                                 "abab"},
                    GroupingCase{
                        "WithoutTimesBySimilarityAlone",
                        {frame("1", std::nullopt, SCENE_A), frame("2", std::nullopt, SCENE_B),
                         frame("3", std::nullopt, SCENE_A_MOVED)},
                        "aba"},
                    // Copies of one hash, and a frame that joins them through another.
                    GroupingCase{
                        "WithoutTimesCopiesAndChains",
                        {frame("1", std::nullopt, SCENE_A), frame("2", std::nullopt, SCENE_B),
                         frame("3", std::nullopt, SCENE_A),
                         frame("4", std::nullopt, SCENE_A ^ 0xFF00ULL),
                         frame("5", std::nullopt, SCENE_B),
                         frame("6", std::nullopt, SCENE_A ^ 0xFFFF00ULL),
                         frame("7", std::nullopt, SCENE_A ^ 0xFFFFFF0000ULL)},
                        "abaabac"},
                    GroupingCase{"TimedAndUntimedNeverTogether",
                                 {frame("1", 0.0, SCENE_A), frame("2", std::nullopt, SCENE_A)},
                                 "ab"},
                    GroupingCase{"WithoutAHashAlone",
                                 {frame("1", 0.0, SCENE_A), frame("2", 0.5, std::nullopt),
                                  frame("3", 1.0, SCENE_A)},
                                 "aba"}),
    [](const testing::TestParamInfo<GroupingCase>& info) { return info.param.name; });

// Both limits are inclusive. The frames are exactly 5 seconds and 3 bits apart and join at {5.0,
// 3}; lowering either limit alone, to 2 bits or to 4.9 seconds, splits them.
TEST(BurstGroupingSettings, JoinsFramesUpToTheSetHashDistanceAndTimeWindow) {
  const std::vector<BurstFrame> frames = {frame("1", 0.0, SCENE_A), frame("2", 5.0, SCENE_A_MOVED)};
  EXPECT_EQ(groupLetters(groupFrames(frames, GroupingSettings{5.0, 3})), "aa");
  EXPECT_EQ(groupLetters(groupFrames(frames, GroupingSettings{5.0, 2})), "ab");
  EXPECT_EQ(groupLetters(groupFrames(frames, GroupingSettings{4.9, 3})), "ab");
}

// The expected pick is a zero-based index into the frames, while the frame keys count from 1.
struct PickCase {
  std::string name;
  std::vector<BurstFrame> frames;
  std::size_t expectedPick;
};

class BurstPick : public testing::TestWithParam<PickCase> {};

TEST_P(BurstPick, NamesTheBestUnflawedFrameOnly) {
  const PickCase& pick = GetParam();
  // The frames of each case share one hash and lie within one second, so they are expected to form
  // a single group under the default settings. The size check below fails if they do not.
  const std::vector<GroupMembership> memberships = groupFrames(pick.frames, GroupingSettings{});
  for (std::size_t index = 0; index < memberships.size(); ++index) {
    // Demands a pick at the expected index and none elsewhere, so a second pick in the group fails
    // too.
    EXPECT_EQ(memberships[index].pick, index == pick.expectedPick) << "frame " << index;
    EXPECT_EQ(memberships[index].size, pick.frames.size());
  }
}

// Flawed and soft frames are passed over before scores are compared, and softness is relative to
// the sharpest frame. With sharpness 2.0, 0.4 and 0.6, the second frame has a fifth of the
// sharpest and is out despite its score of 0.9; the third has 0.3 of it, stays in and beats the
// first by 0.6 to 0.4. When no frame is both sharp and unflawed, the best score decides among all
// of them.
INSTANTIATE_TEST_SUITE_P(
    Cases, BurstPick,
    testing::Values(PickCase{"BestScore",
                             {frame("1", 0.0, SCENE_A, 0.4F), frame("2", 0.5, SCENE_A, 0.8F),
                              frame("3", 1.0, SCENE_A, 0.6F)},
                             1},
                    PickCase{"UnflawedBeforeABetterScore",
                             {frame("1", 0.0, SCENE_A, 0.4F), frame("2", 0.5, SCENE_A, 0.9F, true),
                              frame("3", 1.0, SCENE_A, 0.6F)},
                             2},
                    PickCase{"BestScoreWhenAllAreFlawed",
                             {frame("1", 0.0, SCENE_A, 0.4F, true),
                              frame("2", 0.5, SCENE_A, 0.7F, true)},
                             1},
                    PickCase{"SharpBeforeABetterScoreOfASoftFrame",
                             {frame("1", 0.0, SCENE_A, 0.4F, false, 2.0),
                              frame("2", 0.5, SCENE_A, 0.9F, false, 0.4),
                              frame("3", 1.0, SCENE_A, 0.6F, false, 0.6)},
                             2},
                    PickCase{"BestScoreWhenAllAreAsSharp",
                             {frame("1", 0.0, SCENE_A, 0.4F, false, 1.0),
                              frame("2", 0.5, SCENE_A, 0.9F, false, 0.3)},
                             1},
                    PickCase{"BestScoreWhenAllAreSoftOrFlawed",
                             {frame("1", 0.0, SCENE_A, 0.4F, true, 2.0),
                              frame("2", 0.5, SCENE_A, 0.7F, false, 0.1)},
                             1},
                    PickCase{"FirstOfEqualScores",
                             {frame("1", 0.0, SCENE_A, 0.5F), frame("2", 0.5, SCENE_A, 0.5F)},
                             0}),
    [](const testing::TestParamInfo<PickCase>& info) { return info.param.name; });

TEST(BurstGroupId, IsTheSameForTheSameFilesInAnyOrderAndDiffersBetweenGroups) {
  const std::vector<BurstFrame> frames = {frame("/shoot/1.jpg", 0.0, SCENE_A),
                                          frame("/shoot/2.jpg", 1.0, SCENE_A),
                                          frame("/shoot/3.jpg", 60.0, SCENE_A)};
  // Reversing puts 1.jpg at index 2 and 3.jpg at index 0, which is why the indices are crossed in
  // the comparisons below.
  const std::vector<BurstFrame> reversed(frames.rbegin(), frames.rend());
  const std::vector<GroupMembership> first = groupFrames(frames, GroupingSettings{});
  const std::vector<GroupMembership> second = groupFrames(reversed, GroupingSettings{});
  // The id of the group of 1.jpg and 2.jpg comes from the key of 1.jpg alone, and must stay so
  // when 2.jpg is given before it. The frame taken at 60 seconds is a group of its own.
  EXPECT_EQ(first[0].group, groupId("/shoot/1.jpg"));
  EXPECT_EQ(first[0].group, second[2].group);
  EXPECT_EQ(first[2].group, second[0].group);
  EXPECT_NE(first[0].group, first[2].group);
  EXPECT_EQ(first[0].group.size(), 12U);
}

}  // namespace
}  // namespace vyr::host
