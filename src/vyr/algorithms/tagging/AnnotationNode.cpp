/*
 * Checks a node's references by looking up its associated and dismiss names from the root, and
 * tests ancestry by climbing the parent links.
 */
#include <vyr/algorithms/tagging/AnnotationNode.hpp>

#include <stdexcept>

#include <vyr/algorithms/tagging/AnnotationGroup.hpp>
#include <vyr/algorithms/tagging/AnnotationRoot.hpp>

namespace vyr::algorithms::tagging {

AnnotationNode::~AnnotationNode() = default;

void AnnotationNode::checkValidity(const AnnotationRoot& root) const {
  for (const auto* names : {&associated, &dismiss}) {
    for (const std::string& referenced : *names) {
      // A miss must come back as null here, so that the exception below can name the reference.
      if (root.findNode(referenced, true) == nullptr) {
        throw std::runtime_error(referenced + " has no corresponding node in tree!");
      }
    }
  }
}

// Starts at the parent, so a node does not count as inside its own subtree.
bool AnnotationNode::isInSubtreeOf(const std::string& name) const {
  for (const AnnotationGroup* ancestor = parent; ancestor != nullptr; ancestor = ancestor->parent) {
    if (ancestor->name == name) {
      return true;
    }
  }
  return false;
}

}  // namespace vyr::algorithms::tagging
