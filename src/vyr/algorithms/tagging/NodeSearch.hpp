#pragma once

#include <memory>
#include <vector>

#include <vyr/algorithms/tagging/AnnotationGroup.hpp>
#include <vyr/algorithms/tagging/AnnotationLeaf.hpp>
#include <vyr/algorithms/tagging/AnnotationNode.hpp>

namespace vyr::algorithms::tagging {

// Depth-first pre-order search shared by the root's and the groups' look-ups by name and by
// index. The recursion depth is that of the tree; trees read from files are bounded by the XML
// parser's nesting limit.
template <typename Matches>
const AnnotationNode* findInGroup(const AnnotationGroup& group, const Matches& matches);

template <typename Matches>
const AnnotationNode* findInChildren(const std::vector<std::unique_ptr<AnnotationNode>>& children,
                                     const Matches& matches) {
  for (const auto& child : children) {
    if (const auto* group = dynamic_cast<const AnnotationGroup*>(child.get())) {
      if (const AnnotationNode* found = findInGroup(*group, matches)) {
        return found;
      }
    } else if (dynamic_cast<const AnnotationLeaf*>(child.get()) != nullptr && matches(*child)) {
      return child.get();
    }
  }
  return nullptr;
}

template <typename Matches>
const AnnotationNode* findInGroup(const AnnotationGroup& group, const Matches& matches) {
  if (matches(group)) {
    return &group;
  }
  return findInChildren(group.children, matches);
}

}  // namespace vyr::algorithms::tagging
