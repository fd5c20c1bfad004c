// The default tag definition file of the quality network, read with the validating parser.

#include <gtest/gtest.h>

#include <vyr/algorithms/tagging/AnnotationMap.hpp>
#include <vyr/algorithms/utility/TagAssignment.hpp>
#include <vyr/algorithms/utility/XmlAnnotationsParser.hpp>

namespace {

using vyr::algorithms::tagging::AnnotationMap;
using vyr::algorithms::tagging::AnnotationResult;

const std::string TAG_FILE = std::string(VYR_SOURCE_DIR) + "/data/ImageQualityTags.xml";

TEST(ImageQualityTagsTest, QualityScoreIsTheOnlyTagOfNodeZero) {
  const AnnotationMap map = vyr::algorithms::utility::loadTagsFromXml(TAG_FILE);
  std::vector<AnnotationResult> annotations;
  vyr::algorithms::utility::assignTags({{0U, 0.42F}}, map, annotations);
  ASSERT_EQ(annotations.size(), 1U);
  EXPECT_EQ(annotations[0].name, "Quality score");
  EXPECT_FLOAT_EQ(annotations[0].score, 0.42F);
}

TEST(ImageQualityTagsTest, BoundsTurnTheScoreIntoLowOrHighTagsBesideIt) {
  const AnnotationMap map = vyr::algorithms::utility::loadTagsFromXml(TAG_FILE);
  struct Case {
    float score;
    std::string extraTag;
  };
  for (const Case& c :
       {Case{0.1F, "Low technical quality"}, Case{0.9F, "High technical quality"}}) {
    std::vector<std::pair<unsigned int, float>> scores = {{0U, c.score}};
    vyr::algorithms::utility::assignIndexFromBounds(c.score, 0.3F, 0.7F, 1U, 2U, scores);
    std::vector<AnnotationResult> annotations;
    vyr::algorithms::utility::assignTags(scores, map, annotations);
    ASSERT_EQ(annotations.size(), 2U) << c.score;
    EXPECT_EQ(annotations[0].name, "Quality score");
    // The raw score stays what the network said: no shared ancestor carries the other score.
    EXPECT_FLOAT_EQ(annotations[0].score, c.score);
    EXPECT_EQ(annotations[1].name, c.extraTag);
  }
}

// Each cause tag stands on its own: several may be assigned together, beside the score and its
// band, and none brings another tag or an ancestor with it.
TEST(ImageQualityTagsTest, CauseTagsAreAssignedTogetherBesideTheScore) {
  const AnnotationMap map = vyr::algorithms::utility::loadTagsFromXml(TAG_FILE);
  const std::vector<std::string> causes = {"Blurry",       "Noisy", "Compressed",  "Under-exposed",
                                           "Over-exposed", "Flat",  "Out of focus"};
  std::vector<std::pair<unsigned int, float>> scores = {{0U, 0.1F}, {1U, 0.6F}};
  for (unsigned int index = 4; index < 4 + causes.size(); ++index) {
    scores.emplace_back(index, 0.05F * static_cast<float>(index));
  }
  std::vector<AnnotationResult> annotations;
  vyr::algorithms::utility::assignTags(scores, map, annotations);
  ASSERT_EQ(annotations.size(), 2U + causes.size());
  EXPECT_EQ(annotations[1].name, "Low technical quality");
  for (std::size_t cause = 0; cause < causes.size(); ++cause) {
    EXPECT_EQ(annotations[2 + cause].name, causes[cause]);
    EXPECT_FLOAT_EQ(annotations[2 + cause].score, 0.05F * static_cast<float>(cause + 4));
  }
}

}  // namespace
