/*
 * Turns scores given by node index into named annotations, following the rules of the tag tree.
 * For each score list the dismissed names are gathered first; then each node that is neither
 * dismissed nor beaten in its softmax group passes its score to itself, its ancestors and its
 * associated tags. Names go to the list of the entire image or to that of a region, and a name met
 * again keeps its highest score. Dismissal and softmax work within one score list, so regions do
 * not influence each other there.
 */
#include <vyr/algorithms/utility/TagAssignment.hpp>

#include <algorithm>
#include <cstdint>
#include <stdexcept>

#include <vyr/algorithms/tagging/AnnotationGroup.hpp>
#include <vyr/algorithms/tagging/AnnotationNode.hpp>

#include "vyr/error_handling/UnitErrors.hpp"

namespace vyr::algorithms::utility {

using tagging::AnnotationGroup;
using tagging::AnnotationMap;
using tagging::AnnotationNode;
using tagging::AnnotationResult;
using ScoreList = std::vector<std::pair<unsigned int, float>>;
using ResultList = std::vector<AnnotationResult>;

namespace {

constexpr error_handling::UnitErrors ERRORS{"assignTags - "};

bool contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Node indices are unsigned in score lists and signed in the tree; the same bits are meant.
const AnnotationNode* scoredNode(const AnnotationMap& annotationMap, unsigned int index) {
  // Index 4294967295 looks up id -1, while the error message prints the unsigned form.
  const int id = static_cast<std::int32_t>(index);
  // Callers dereference the returned node without a check, so an unknown index has to stop here.
  if (!annotationMap.hasId(id)) {
    throw ERRORS.runtimeError("Unrecognized id " + std::to_string(index));
  }
  return annotationMap.getNode(id);
}

// Collected before anything is assigned, so a dismissal applies whichever pair comes first.
std::vector<std::string> collectDismissed(const ScoreList& scores,
                                          const AnnotationMap& annotationMap) {
  std::vector<std::string> dismissed;
  for (const auto& [index, score] : scores) {
    const AnnotationNode* node = scoredNode(annotationMap, index);
    // Neither the score nor the softmax outcome matters: a listed node dismisses others even if it
    // is dismissed itself, so two nodes that dismiss each other both drop out.
    dismissed.insert(dismissed.end(), node->dismiss.begin(), node->dismiss.end());
  }
  return dismissed;
}

// Expects that node has a softmax group, which winsSoftmax checks first. The associated test goes
// one way: if node lists other, other cannot beat node, but node can still beat other unless other
// lists it too. Ancestors and descendants never compete.
bool competes(const AnnotationNode& node, const AnnotationNode& other) {
  return other.hasSoftmaxGroup && other.softmaxGroup == node.softmaxGroup &&
         !contains(node.associated, other.name) && !other.isInSubtreeOf(node.name) &&
         !node.isInSubtreeOf(other.name);
}

// Every pair of the list takes part, the node's own pair included, so a node whose score is not
// a number never wins; ties let all the tied nodes through.
bool winsSoftmax(const AnnotationNode& node, float score, const ScoreList& scores,
                 const AnnotationMap& annotationMap) {
  if (!node.hasSoftmaxGroup) {
    return true;
  }
  for (const auto& [otherIndex, otherScore] : scores) {
    const AnnotationNode* other = scoredNode(annotationMap, otherIndex);
    // With 0.6 and 0.3 in one group, 0.3 loses and 0.6 stays. The negated comparison also makes a
    // node lose to a competitor whose score is not a number.
    if (competes(node, *other) && !(score >= otherScore)) {
      return false;
    }
  }
  return true;
}

std::vector<std::string> namesToAssign(const AnnotationNode& node,
                                       const std::vector<std::string>& dismissed,
                                       const AnnotationMap& annotationMap) {
  // The node's own name goes in without a look at its unassignable flag, which is tested only for
  // ancestors and associated tags.
  std::vector<std::string> names{node.name};
  // A dismissed ancestor cuts off itself and everything above it.
  for (const AnnotationGroup* ancestor = node.parent;
       ancestor != nullptr && !contains(dismissed, ancestor->name); ancestor = ancestor->parent) {
    // An unassignable ancestor is left out, but the walk goes on to those above it.
    if (!ancestor->unassignable) {
      names.push_back(ancestor->name);
    }
  }
  for (const std::string& associatedName : node.associated) {
    // The node is used without a null check, relying on the parser, which rejects trees whose
    // associated names have no node. The ancestors of an associated tag are not added.
    const AnnotationNode* associated = annotationMap.getNode(associatedName);
    if (!contains(dismissed, associatedName) && !associated->unassignable) {
      names.push_back(associatedName);
    }
  }
  return names;
}

// The two result lists may be the same object, as they are for the scores of the entire image.
void assignScoreList(const ScoreList& scores, const AnnotationMap& annotationMap,
                     ResultList& imageAnnotations, ResultList& listAnnotations,
                     bool assignAllToEntireImage) {
  const std::vector<std::string> dismissed = collectDismissed(scores, annotationMap);
  for (const auto& [index, score] : scores) {
    const AnnotationNode* node = scoredNode(annotationMap, index);
    if (contains(dismissed, node->name) || !winsSoftmax(*node, score, scores, annotationMap)) {
      continue;
    }
    for (const std::string& name : namesToAssign(*node, dismissed, annotationMap)) {
      // Decided for each name, so a node's own tag can stay with its region while an ancestor goes
      // to the entire image.
      const bool toEntireImage = assignAllToEntireImage || annotationMap.getNode(name)->entireImage;
      addOrModifyAnnotation(toEntireImage ? imageAnnotations : listAnnotations, name, score);
    }
  }
}

}  // namespace

void assignTags(const ScoreList& scores, const AnnotationMap& annotationMap,
                ResultList& annotations) {
  std::vector<ResultList> noRegionAnnotations;
  // Two empty region lists pass the size check, and the flag has no effect because both targets
  // are the same list.
  assignTags(scores, annotationMap, annotations, {}, noRegionAnnotations, false);
}

void assignTags(const ScoreList& scores, const AnnotationMap& annotationMap,
                ResultList& annotations, const std::vector<ScoreList>& regionScores,
                std::vector<ResultList>& regionAnnotations, const bool& assignAllToEntireImage) {
  // Checked before anything is assigned, so a mismatch leaves the results untouched. The caller
  // has to provide one result list per region.
  if (regionScores.size() != regionAnnotations.size()) {
    throw ERRORS.runtimeError("Incompatible sizes of lists!");
  }
  assignScoreList(scores, annotationMap, annotations, annotations, assignAllToEntireImage);
  for (std::size_t region = 0; region < regionScores.size(); ++region) {
    // A tag marked for the entire image that scores 0.4 in one region and 0.7 in another ends up
    // once in annotations, with 0.7.
    assignScoreList(regionScores[region], annotationMap, annotations, regionAnnotations[region],
                    assignAllToEntireImage);
  }
}

void addOrModifyAnnotation(ResultList& annotations, const std::string& name, const float& score) {
  const auto found =
      std::find_if(annotations.begin(), annotations.end(),
                   [&name](const AnnotationResult& result) { return result.name == name; });
  if (found == annotations.end()) {
    annotations.emplace_back(name, score);
  } else if (score > found->score) {
    found->score = score;
  }
}

// Scores how far a value lies outside the bounds, from 0 at the bound to 1 at the end of the range
// 0 to 1. With bounds 0.25 and 0.75, a value of 0.125 adds the lower index with 0.5 and 0.875 the
// upper index with 0.5. Values on or between the bounds, negative ones and those that are not a
// number add nothing.
void assignIndexFromBounds(const float& value, const float& lowerBound, const float& upperBound,
                           const unsigned int& lowerIndex, const unsigned int& upperIndex,
                           ScoreList& indices) {
  if (value < 0.0F) {
    return;
  }
  if (value < lowerBound) {
    // The divisor is above zero here, because the value is not negative and lies below the bound.
    indices.emplace_back(lowerIndex, (lowerBound - value) / lowerBound);
  } else if (value > upperBound) {
    indices.emplace_back(upperIndex, (value - upperBound) / (1.0F - upperBound));
  }
}

}  // namespace vyr::algorithms::utility
