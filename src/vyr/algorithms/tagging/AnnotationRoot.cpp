/*
 * Owns the top-level nodes and searches the whole tree below them. Both findNode overloads pass a
 * predicate to findInChildren, which finishes one child's subtree before the next, so the first
 * match in pre-order is returned. The root itself is not a candidate, and each call walks the tree
 * anew.
 */
#include <vyr/algorithms/tagging/AnnotationRoot.hpp>

#include <stdexcept>

#include "vyr/algorithms/tagging/NodeSearch.hpp"

#include "vyr/error_handling/UnitErrors.hpp"

namespace vyr::algorithms::tagging {

namespace {

constexpr error_handling::UnitErrors ERRORS{"AnnotationRoot::findNode: "};

}  // namespace

AnnotationRoot::~AnnotationRoot() {
  // Top-level nodes go from the last to the first, the reverse of the order they were added in.
  while (!children.empty()) {
    children.pop_back();
  }
}

// With noThrow set, a miss or an empty tree gives null, which AnnotationNode::checkValidity relies
// on.
const AnnotationNode* AnnotationRoot::findNode(const std::string& name, bool noThrow) const {
  const AnnotationNode* found =
      findInChildren(children, [&name](const AnnotationNode& node) { return node.name == name; });
  if (found == nullptr && !noThrow) {
    throw ERRORS.runtimeError("annotation node not found: " + name);
  }
  return found;
}

const AnnotationNode* AnnotationRoot::findNode(int index, bool noThrow) const {
  const AnnotationNode* found = findInChildren(children, [index](const AnnotationNode& node) {
    // hasIndex comes first so that a node without an index cannot match through its index field.
    return node.hasIndex && node.index == index;
  });
  if (found == nullptr && !noThrow) {
    throw ERRORS.runtimeError("annotation node not found: index " + std::to_string(index));
  }
  return found;
}

}  // namespace vyr::algorithms::tagging
