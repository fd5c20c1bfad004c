/*
 * An inner node of the annotation tree that owns its children and extends checks and searches to
 * its whole subtree. Both findNode overloads run the same pre-order search with different
 * predicates, testing the group itself first, so the earliest match wins. On a miss, noThrow
 * decides between null and an exception.
 */
#include <vyr/algorithms/tagging/AnnotationGroup.hpp>

#include <stdexcept>

#include "vyr/algorithms/tagging/NodeSearch.hpp"

#include "vyr/error_handling/UnitErrors.hpp"

namespace vyr::algorithms::tagging {

namespace {

constexpr error_handling::UnitErrors ERRORS{"findNode: "};

}  // namespace

AnnotationGroup::~AnnotationGroup() {
  // Children go from the last to the first, the reverse of the order they were added in.
  while (!children.empty()) {
    children.pop_back();
  }
}

// The root is passed down unchanged because references may name nodes outside this group. The
// first unresolved one throws and ends the walk.
void AnnotationGroup::checkValidity(const AnnotationRoot& root) const {
  AnnotationNode::checkValidity(root);
  for (const auto& child : children) {
    child->checkValidity(root);
  }
}

const AnnotationNode* AnnotationGroup::findNode(const std::string& name, bool noThrow) const {
  const AnnotationNode* found =
      findInGroup(*this, [&name](const AnnotationNode& node) { return node.name == name; });
  if (found == nullptr && !noThrow) {
    throw ERRORS.runtimeError("annotation node not found: " + name);
  }
  return found;
}

const AnnotationNode* AnnotationGroup::findNode(int index, bool noThrow) const {
  const AnnotationNode* found = findInGroup(
      *this, [index](const AnnotationNode& node) { return node.hasIndex && node.index == index; });
  if (found == nullptr && !noThrow) {
    throw ERRORS.runtimeError("annotation node not found: index " + std::to_string(index));
  }
  return found;
}

}  // namespace vyr::algorithms::tagging
