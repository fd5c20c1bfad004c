/*
 * Scored node indices go in and annotation results come out, and the expectations compare complete
 * result vectors, so the order of results counts as much as their names and scores. Assignment
 * tests build an AnnotationMap, mostly from a short XML tree, hand it to assignTags together with
 * index and score pairs, and look at the lists it fills. Those lists are added to rather than
 * replaced, which several tests use by calling twice or starting with filled lists. The last two
 * tables drive addOrModifyAnnotation and assignIndexFromBounds directly, without a map.
 */
#include <vyr/algorithms/utility/TagAssignment.hpp>

#include <cmath>
#include <limits>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <vyr/algorithms/tagging/AnnotationMap.hpp>
#include <vyr/algorithms/tagging/AnnotationResult.hpp>
#include <vyr/algorithms/utility/XmlAnnotationsParser.hpp>

#include "support/AnnotationTrees.hpp"
#include "support/ThrownMessage.hpp"

namespace vyr::algorithms::tagging {
// Scores compare bit for bit, so that a NaN result matches a NaN expectation.
bool operator==(const AnnotationResult& left, const AnnotationResult& right) {
  // There is no tolerance here: an expected score has to be the same float, which is why the
  // tables write their numbers with an F suffix.
  return left.name == right.name &&
         (left.score == right.score || (std::isnan(left.score) && std::isnan(right.score)));
}
// GoogleTest finds PrintTo by argument-dependent lookup, so it has to live in the namespace of
// AnnotationResult for a failed comparison to show readable pairs.
void PrintTo(const AnnotationResult& result, std::ostream* out) {
  *out << "(" << result.name << ", " << result.score << ")";
}
}  // namespace vyr::algorithms::tagging

namespace {

using vyr::test::messageOf;

using vyr::algorithms::tagging::AnnotationMap;
using vyr::algorithms::tagging::AnnotationResult;
using vyr::algorithms::utility::addOrModifyAnnotation;
using vyr::algorithms::utility::assignIndexFromBounds;
using vyr::algorithms::utility::assignTags;
using vyr::algorithms::utility::XmlAnnotationsParser;
using Scores = std::vector<std::pair<unsigned int, float>>;
using Results = std::vector<AnnotationResult>;

const float NOT_A_NUMBER = std::numeric_limits<float>::quiet_NaN();

// Wraps the content in a root element with the namespace the schema asks for. Validation is on, so
// a tree that breaks the schema, such as one with a negative index, throws here; tests that need
// such a tree build the nodes by hand.
AnnotationMap mapOf(const std::string& content) {
  const std::string text =
      "<root xmlns=\"https://vyr.example.org/schemas/tagging/Annotations\">" + content + "</root>";
  return AnnotationMap(XmlAnnotationsParser(true).parse(text.data(), text.size(), "test"));
}

// One row of the table: a tree, one list of image-wide scores and the results they should leave in
// a list that starts empty.
struct AssignmentCase {
  const char* label;
  const char* tree;
  // Pairs of node index and score. Within a softmax group an entry survives only if its score is
  // at least that of each unrelated competitor: 0.4 against 0.6 leaves the 0.6, and 0.5 against
  // 0.5 leaves both. NaN against 0.5 fails the comparison in both directions, so both are dropped,
  // while a NaN without a group stays.
  Scores scores;
  // Each score adds the node's own name, then its ancestors from the parent up, then its
  // associated names. A name already present keeps its place and takes the larger score: with A at
  // 0.3 and B at 0.8 under G, the list becomes A, G, and then B is appended while G rises in place
  // to 0.8.
  Results expected;
};

// Prints the label alone, since the tree and the vectors would make the parameter unreadable in
// test output.
void PrintTo(const AssignmentCase& testCase, std::ostream* out) { *out << testCase.label; }

class ImageWideAssignment : public testing::TestWithParam<AssignmentCase> {};

TEST_P(ImageWideAssignment, AssignsTheExpectedTags) {
  const AssignmentCase& assignment = GetParam();
  const AnnotationMap map = mapOf(assignment.tree);
  Results annotations;
  assignTags(assignment.scores, map, annotations);
  EXPECT_EQ(annotations, assignment.expected);
}

// The groups have no index, so Q and Top can get a score only through the walk up from A.
const char* const LEAF_IN_GROUPS =
    R"(<group name="Top"><group name="Q"><leaf name="A" index="0"/></group></group>)";

// Dismissals are gathered from the whole score list first, so order does not matter and X and Y
// dismissing each other leaves nothing. An unassignable ancestor is skipped, but a dismissed one
// ends the walk: with X dismissing Q, leaf A yields A and R and never reaches Top. Dismissal does
// not take a node out of the softmax contest: B at 0.6 is dismissed by X and still removes A at
// 0.4. Associated, ancestor and descendant nodes do not compete with each other even in the same
// softmax group.
INSTANTIATE_TEST_SUITE_P(
    Table, ImageWideAssignment,
    testing::Values(
        AssignmentCase{"TopLevelLeaf", R"(<leaf name="A" index="0"/>)", {{0, 0.7F}}, {{"A", 0.7F}}},
        AssignmentCase{"AncestorsFromTheParentUp",
                       LEAF_IN_GROUPS,
                       {{0, 0.7F}},
                       {{"A", 0.7F}, {"Q", 0.7F}, {"Top", 0.7F}}},
        AssignmentCase{
            "UnassignableAncestorIsPassedOver",
            R"(<group name="Top"><group name="Q" unassignable="true"><leaf name="A" index="0"/></group></group>)",
            {{0, 0.7F}},
            {{"A", 0.7F}, {"Top", 0.7F}}},
        AssignmentCase{
            "DismissedAncestorStopsTheWalk",
            R"(<group name="Top"><group name="Q"><group name="R"><leaf name="A" index="0"/></group></group></group>)"
            R"(<leaf name="X" index="1" dismiss="Q"/>)",
            {{0, 0.7F}, {1, 0.5F}},
            {{"A", 0.7F}, {"R", 0.7F}, {"X", 0.5F}}},
        AssignmentCase{"UnassignableNodeKeepsItsOwnName",
                       R"(<leaf name="A" index="0" unassignable="true"/>)",
                       {{0, 0.2F}},
                       {{"A", 0.2F}}},
        AssignmentCase{"DismissedEarlierInTheList",
                       R"(<leaf name="X" index="0" dismiss="Y"/><leaf name="Y" index="1"/>)",
                       {{1, 0.9F}, {0, 0.1F}},
                       {{"X", 0.1F}}},
        AssignmentCase{"DismissedLaterInTheList",
                       R"(<leaf name="X" index="0" dismiss="Y"/><leaf name="Y" index="1"/>)",
                       {{0, 0.1F}, {1, 0.9F}},
                       {{"X", 0.1F}}},
        AssignmentCase{
            "DismissedNodeMayDismissOthers",
            R"(<leaf name="X" index="0" dismiss="Y"/><leaf name="Y" index="1" dismiss="X"/>)",
            {{0, 0.1F}, {1, 0.9F}},
            {}},
        AssignmentCase{
            "AssociatedTagsFollowUnlessDismissedOrUnassignable",
            R"(<leaf name="A" index="0" associated="B C D"/><leaf name="B"/><leaf name="C" unassignable="true"/>)"
            R"(<leaf name="D"/><leaf name="Z" index="1" dismiss="D"/>)",
            {{0, 0.6F}, {1, 0.3F}},
            {{"A", 0.6F}, {"B", 0.6F}, {"Z", 0.3F}}},
        AssignmentCase{
            "AssociatedComesAfterAncestors",
            R"(<group name="G"><leaf name="A" index="0" associated="B"/></group><leaf name="B"/>)",
            {{0, 0.6F}},
            {{"A", 0.6F}, {"G", 0.6F}, {"B", 0.6F}}},
        AssignmentCase{
            "SoftmaxKeepsTheBest",
            R"(<leaf name="A" index="0" softmax-group="1"/><leaf name="B" index="1" softmax-group="1"/>)",
            {{0, 0.4F}, {1, 0.6F}},
            {{"B", 0.6F}}},
        AssignmentCase{
            "SoftmaxTiesAllSurvive",
            R"(<leaf name="A" index="0" softmax-group="1"/><leaf name="B" index="1" softmax-group="1"/>)",
            {{0, 0.5F}, {1, 0.5F}},
            {{"A", 0.5F}, {"B", 0.5F}}},
        AssignmentCase{
            "SoftmaxNotANumberLosesAndBeatsAll",
            R"(<leaf name="A" index="0" softmax-group="1"/><leaf name="B" index="1" softmax-group="1"/>)"
            R"(<leaf name="C" index="2"/>)",
            {{0, NOT_A_NUMBER}, {1, 0.5F}, {2, NOT_A_NUMBER}},
            {{"C", NOT_A_NUMBER}}},
        AssignmentCase{
            "SoftmaxOnlyWithinTheSameGroup",
            R"(<leaf name="A" index="0" softmax-group="1"/><leaf name="B" index="1" softmax-group="2"/>)",
            {{0, 0.4F}, {1, 0.6F}},
            {{"A", 0.4F}, {"B", 0.6F}}},
        AssignmentCase{
            "SoftmaxSparesAssociatedNodes",
            R"(<leaf name="A" index="0" softmax-group="1" associated="B"/><leaf name="B" index="1" softmax-group="1"/>)",
            {{0, 0.4F}, {1, 0.6F}},
            {{"A", 0.4F}, {"B", 0.6F}}},
        AssignmentCase{
            "SoftmaxSparesAncestorsAndDescendants",
            R"(<group name="G" index="0" softmax-group="1"><leaf name="A" index="1" softmax-group="1"/></group>)",
            {{0, 0.9F}, {1, 0.2F}},
            {{"G", 0.9F}, {"A", 0.2F}}},
        AssignmentCase{
            "DismissedCompetitorStillSuppresses",
            R"(<leaf name="A" index="0" softmax-group="1"/><leaf name="B" index="1" softmax-group="1"/>)"
            R"(<leaf name="X" index="2" dismiss="B"/>)",
            {{0, 0.4F}, {1, 0.6F}, {2, 0.1F}},
            {{"X", 0.1F}}},
        AssignmentCase{
            "SharedAncestorKeepsTheLargerScore",
            R"(<group name="G"><leaf name="A" index="0"/><leaf name="B" index="1"/></group>)",
            {{0, 0.3F}, {1, 0.8F}},
            {{"A", 0.3F}, {"G", 0.8F}, {"B", 0.8F}}}),
    [](const testing::TestParamInfo<AssignmentCase>& info) { return info.param.label; });

// Runs the same leaf three times into one list. The scores go 0.8, 0.3, 0.9, and the list stays at
// three entries throughout.
TEST(TagAssignment, RepeatedAssignmentKeepsEachNameOnceWithTheLargerScore) {
  const AnnotationMap map = mapOf(LEAF_IN_GROUPS);
  Results annotations;
  assignTags({{0, 0.8F}}, map, annotations);
  // The lower score must neither replace 0.8 nor append a second set of names.
  assignTags({{0, 0.3F}}, map, annotations);
  EXPECT_EQ(annotations, (Results{{"A", 0.8F}, {"Q", 0.8F}, {"Top", 0.8F}}));
  assignTags({{0, 0.9F}}, map, annotations);
  EXPECT_EQ(annotations, (Results{{"A", 0.9F}, {"Q", 0.9F}, {"Top", 0.9F}}));
}

// G and E are flagged for the entire image while R, X and Y are not. A score for R therefore
// splits: R belongs to its region, but its parent G belongs to the image.
const char* const REGION_TREE =
    R"(<group name="G" entire_image="true"><leaf name="R" index="0"/></group>)"
    R"(<leaf name="E" index="1" entire_image="true"/>)"
    R"(<leaf name="X" index="2" dismiss="Y"/><leaf name="Y" index="3"/>)";

// Region 0 scores R, which stays in the region's list and sends G to the image list. Region 1
// scores E, which goes to the image list and leaves that region empty.
TEST(TagAssignment, RoutesRegionTagsByTheirOwnEntireImageFlag) {
  const AnnotationMap map = mapOf(REGION_TREE);
  Results annotations;
  // The caller sizes this list beforehand, with one entry for each list of region scores.
  std::vector<Results> regionAnnotations(2);
  assignTags({}, map, annotations, {{{0, 0.5F}}, {{1, 0.7F}}}, regionAnnotations, false);
  EXPECT_EQ(annotations, (Results{{"G", 0.5F}, {"E", 0.7F}}));
  EXPECT_EQ(regionAnnotations[0], (Results{{"R", 0.5F}}));
  EXPECT_TRUE(regionAnnotations[1].empty());
}

// With the last argument true, region scores land in the image list whatever the flags say. Image
// scores are handled first, so Y enters at 0.1, is raised in place to 0.4 by the region and stays
// ahead of R and G.
TEST(TagAssignment, AssignAllToEntireImageLeavesRegionListsEmpty) {
  const AnnotationMap map = mapOf(REGION_TREE);
  Results annotations;
  std::vector<Results> regionAnnotations(1);
  assignTags({{3, 0.1F}}, map, annotations, {{{0, 0.5F}, {3, 0.4F}}}, regionAnnotations, true);
  EXPECT_EQ(annotations, (Results{{"Y", 0.4F}, {"R", 0.5F}, {"G", 0.5F}}));
  EXPECT_TRUE(regionAnnotations[0].empty());
}

// X dismisses Y, but only where both are scored in the same list. The image's X does not touch Y
// in region 0, whereas region 1 scores both and loses its Y, even though Y comes first there.
TEST(TagAssignment, DismissalsStayWithinTheirScoreList) {
  const AnnotationMap map = mapOf(REGION_TREE);
  Results annotations;
  std::vector<Results> regionAnnotations(2);
  assignTags({{2, 0.9F}}, map, annotations, {{{3, 0.6F}}, {{3, 0.2F}, {2, 0.3F}}},
             regionAnnotations, false);
  EXPECT_EQ(annotations, (Results{{"X", 0.9F}}));
  EXPECT_EQ(regionAnnotations[0], (Results{{"Y", 0.6F}}));
  EXPECT_EQ(regionAnnotations[1], (Results{{"X", 0.3F}}));
}

// The existing entries take part in the larger-score rule: E keeps 0.9 against 0.2, and R rises
// from 0.1 to 0.3. The name "earlier" has no node in the map and is left alone.
TEST(TagAssignment, AddsToWhatTheListsAlreadyHold) {
  const AnnotationMap map = mapOf(REGION_TREE);
  Results annotations{{"earlier", 1.0F}, {"E", 0.9F}};
  // One region whose list already holds a single result.
  std::vector<Results> regionAnnotations{{{"R", 0.1F}}};
  assignTags({{1, 0.2F}}, map, annotations, {{{0, 0.3F}}}, regionAnnotations, false);
  EXPECT_EQ(annotations, (Results{{"earlier", 1.0F}, {"E", 0.9F}, {"G", 0.3F}}));
  EXPECT_EQ(regionAnnotations[0], (Results{{"R", 0.3F}}));
}

// Two lists of region scores meet one result list. The sizes are checked before anything is
// assigned, so even the valid image score for E leaves no trace.
TEST(TagAssignment, MismatchedListCountsAssignNothing) {
  const AnnotationMap map = mapOf(REGION_TREE);
  Results annotations;
  std::vector<Results> regionAnnotations(1);
  EXPECT_EQ(messageOf([&] {
              assignTags({{1, 0.5F}}, map, annotations, {{{0, 0.5F}}, {{0, 0.5F}}},
                         regionAnnotations, false);
            }),
            "assignTags - Incompatible sizes of lists!");
  EXPECT_TRUE(annotations.empty());
  EXPECT_TRUE(regionAnnotations[0].empty());
}

// Index lookup happens list by list, not up front for the whole call. The image list is finished
// before the region list fails, and within the failing list the valid index 0 is not assigned
// either.
TEST(TagAssignment, UnknownIndexFailsBeforeItsListIsAssigned) {
  const AnnotationMap map = mapOf(REGION_TREE);
  Results annotations;
  std::vector<Results> regionAnnotations(1);
  EXPECT_EQ(messageOf([&] {
              assignTags({{1, 0.5F}}, map, annotations, {{{0, 0.5F}, {4294967295U, 0.5F}}},
                         regionAnnotations, false);
            }),
            "assignTags - Unrecognized id 4294967295");
  EXPECT_EQ(annotations, (Results{{"E", 0.5F}})) << "earlier lists keep their tags";
  EXPECT_TRUE(regionAnnotations[0].empty());
}

// Indices are unsigned in the score list but signed in the nodes, so 4294967295 finds the node
// with index -1. The tree is built by hand because the schema refuses negative indices.
TEST(TagAssignment, IndexIsTheSignedIntegerOfTheSameBits) {
  auto root = vyr::test::tree(vyr::test::leaf("minus one", -1));
  const AnnotationMap map(std::move(root));
  Results annotations;
  assignTags({{4294967295U, 0.5F}}, map, annotations);
  EXPECT_EQ(annotations, (Results{{"minus one", 0.5F}}));
}

// The parser would reject an associated name without a node, so this tree is made by hand. The
// lookup fails when B's turn comes, after A has been added but before B itself is.
TEST(TagAssignment, AssociatedNameMissingFromTheMapThrowsMidList) {
  auto root = vyr::test::tree(vyr::test::leaf("A", 0), vyr::test::leaf("B", 1));
  // This has to happen before the root is moved into the map.
  root->children[1]->associated = {"ghost"};
  const AnnotationMap map(std::move(root));
  Results annotations;
  EXPECT_EQ(messageOf([&] {
              assignTags({{0, 0.5F}, {1, 0.5F}}, map, annotations);
            }),
            "AnnotationMap::getNode - Could not find node with name 'ghost'");
  EXPECT_EQ(annotations, (Results{{"A", 0.5F}}));
}

// One row for a call that adds the name "a" with the given score to the list in before.
struct AddCase {
  const char* label;
  Results before;
  float score;
  Results after;
};

void PrintTo(const AddCase& testCase, std::ostream* out) { *out << testCase.label; }

class AddOrModifyAnnotation : public testing::TestWithParam<AddCase> {};

TEST_P(AddOrModifyAnnotation, KeepsTheLargerScoreOfTheFirstMatch) {
  // The parameter is const and shared, so the call works on a copy.
  Results annotations = GetParam().before;
  addOrModifyAnnotation(annotations, "a", GetParam().score);
  EXPECT_EQ(annotations, GetParam().after);
}

// A stored score changes only if the new one compares greater. Comparisons with NaN are false, so
// a NaN neither replaces a number nor gives way to one. The search ends at the first match: of two
// entries at 0.1 and 0.2, a score of 0.5 raises the first and leaves the second, although it is
// larger than both.
INSTANTIATE_TEST_SUITE_P(
    Table, AddOrModifyAnnotation,
    testing::Values(
        AddCase{"AppendsANewName", {{"b", 0.1F}}, 0.5F, {{"b", 0.1F}, {"a", 0.5F}}},
        AddCase{"RaisesTheScore", {{"a", 0.1F}}, 0.5F, {{"a", 0.5F}}},
        AddCase{"KeepsTheHigherScore", {{"a", 0.9F}}, 0.5F, {{"a", 0.9F}}},
        AddCase{"ChangesOnlyTheFirstMatch",
                {{"a", 0.1F}, {"a", 0.2F}},
                0.5F,
                {{"a", 0.5F}, {"a", 0.2F}}},
        AddCase{"NewNotANumberNeverReplaces", {{"a", 0.1F}}, NOT_A_NUMBER, {{"a", 0.1F}}},
        AddCase{"StoredNotANumberStays", {{"a", NOT_A_NUMBER}}, 0.9F, {{"a", NOT_A_NUMBER}}},
        AddCase{"NotANumberIsAppended", {}, NOT_A_NUMBER, {{"a", NOT_A_NUMBER}}}),
    [](const testing::TestParamInfo<AddCase>& info) { return info.param.label; });

// The expected pairs hold only what the call should append, which is nothing for a value it
// ignores.
struct BoundsCase {
  const char* label;
  float value;
  Scores expected;
};

void PrintTo(const BoundsCase& testCase, std::ostream* out) { *out << testCase.label; }

class AssignIndexFromBounds : public testing::TestWithParam<BoundsCase> {};

// Index 4 stands for values below 0.3 and index 5 for values above 0.7. The score is the distance
// past the bound as a share of the room there: 0.1 gives (0.3 - 0.1) / 0.3 and 0.9 gives (0.9 -
// 0.7) / (1 - 0.7), both about 0.667. The bounds themselves, negative values and NaN add nothing.
TEST_P(AssignIndexFromBounds, AppendsAtMostOneScaledPair) {
  // The pair already present shows that the call appends and does not clear the list.
  Scores indices{{9, 0.25F}};
  assignIndexFromBounds(GetParam().value, 0.3F, 0.7F, 4, 5, indices);
  Scores expected{{9, 0.25F}};
  expected.insert(expected.end(), GetParam().expected.begin(), GetParam().expected.end());
  EXPECT_EQ(indices, expected);
}

// Exact 32-bit results: the two ends of the range give scores one unit in the last place apart.
INSTANTIATE_TEST_SUITE_P(
    Table, AssignIndexFromBounds,
    testing::Values(BoundsCase{"BelowLower", 0.1F, {{4, 0.6666667F}}},
                    BoundsCase{"AboveUpper", 0.9F, {{5, 0.6666666F}}},
                    BoundsCase{"Zero", 0.0F, {{4, 1.0F}}}, BoundsCase{"One", 1.0F, {{5, 1.0F}}},
                    BoundsCase{"BetweenBounds", 0.5F, {}}, BoundsCase{"AtLowerBound", 0.3F, {}},
                    BoundsCase{"AtUpperBound", 0.7F, {}}, BoundsCase{"Negative", -0.2F, {}},
                    BoundsCase{"NotANumber", NOT_A_NUMBER, {}}),
    [](const testing::TestParamInfo<BoundsCase>& info) { return info.param.label; });

}  // namespace
