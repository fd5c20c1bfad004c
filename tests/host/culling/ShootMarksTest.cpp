/*
 * Checks how rated files become the star ratings and labels meant for their sidecars. Helpers
 * build rated outcomes and reduce the resulting marks to their stars, where -1 stands for a
 * rejected photograph. The tests then change one marking setting at a time and run shootMarks
 * again on the same outcomes.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "culling/ShootMarks.hpp"

namespace vyr::host {
namespace {

FileRating rated(float score, std::optional<GroupMembership> group = std::nullopt,
                 bool eyesClosed = false) {
  Rating rating;
  rating.score = score;
  if (eyesClosed) {
    FaceReport face;
    face.eyesClosed = true;
    rating.faces = std::vector<FaceReport>{face};
  }
  FileRating outcome;
  outcome.path = "photo.jpg";
  outcome.rating = rating;
  outcome.group = group;
  return outcome;
}

std::vector<int> stars(const std::vector<SidecarMarks>& marks) {
  std::vector<int> result;
  for (const SidecarMarks& mark : marks) {
    result.push_back(mark.starRating);
  }
  return result;
}

TEST(ShootMarks, GivesStarsByTheBandsOrByRankAndRejectsBelowTheRejectBandInBoth) {
  // The last outcome has an error and no rating. It yields no mark, so four outcomes give three
  // stars.
  const std::vector<FileRating> outcomes = {
      rated(0.9F), rated(0.85F), rated(0.05F), {"broken.jpg", std::nullopt, "unreadable", {}}};
  MarkingSettings settings;
  settings.bands.rejectBelow = 0.1F;
  EXPECT_EQ(stars(shootMarks(outcomes, HostConfiguration{}, settings)),
            (std::vector<int>{5, 5, -1}));
  // By rank the 0.85 falls from five stars to three, since one of the other photographs scores
  // higher. The 0.05 stays rejected because the reject limit applies here too.
  settings.starsByRank = true;
  EXPECT_EQ(stars(shootMarks(outcomes, HostConfiguration{}, settings)),
            (std::vector<int>{5, 3, -1}));
}

TEST(ShootMarks, RejectsAFlawedFrameOnlyWhenAsked) {
  const std::vector<FileRating> outcomes = {rated(0.9F, std::nullopt, true)};
  MarkingSettings settings;
  EXPECT_EQ(stars(shootMarks(outcomes, HostConfiguration{}, settings)), std::vector<int>{5});
  settings.flawedAsRejected = true;
  EXPECT_EQ(stars(shootMarks(outcomes, HostConfiguration{}, settings)), std::vector<int>{-1});
}

TEST(ShootMarks, LabelsThePickOfAGroupOfSeveralFramesOnly) {
  // Only the first frame qualifies for a label: the second is no pick, the third is the pick of a
  // group of one, and the fourth has no group.
  const std::vector<FileRating> outcomes = {
      rated(0.9F, GroupMembership{"a", true, 3}), rated(0.8F, GroupMembership{"a", false, 3}),
      rated(0.7F, GroupMembership{"b", true, 1}), rated(0.6F)};
  MarkingSettings settings;
  // Without a pick label in the settings, even the pick of a large group stays unlabelled.
  for (const SidecarMarks& mark : shootMarks(outcomes, HostConfiguration{}, settings)) {
    EXPECT_FALSE(mark.label);
  }
  settings.pickLabel = "Green";
  const std::vector<SidecarMarks> marks = shootMarks(outcomes, HostConfiguration{}, settings);
  ASSERT_EQ(marks.size(), 4U);
  EXPECT_EQ(marks[0].label, "Green");
  EXPECT_FALSE(marks[1].label);
  EXPECT_FALSE(marks[2].label);
  EXPECT_FALSE(marks[3].label);
}

}  // namespace
}  // namespace vyr::host
