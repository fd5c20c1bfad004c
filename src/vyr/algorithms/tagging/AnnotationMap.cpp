/*
 * Indexes an annotation tree by name and by index, and lists its nodes in breadth-first order. The
 * constructor fills all three tables in one pass, and the look-ups only read them. The tables hold
 * plain pointers into the tree that the map took over, so results must not outlive it. getNode
 * throws for an unknown key; hasId and hasName allow asking first.
 */
#include <vyr/algorithms/tagging/AnnotationMap.hpp>

#include <queue>
#include <stdexcept>

#include <vyr/algorithms/tagging/AnnotationGroup.hpp>

#include "vyr/error_handling/UnitErrors.hpp"

namespace vyr::algorithms::tagging {

namespace {

constexpr error_handling::UnitErrors ERRORS{"AnnotationMap::getNode - "};

}  // namespace

AnnotationMap::AnnotationMap() = default;
// Moving hands over the tree without relocating its nodes, so the stored pointers stay valid in
// the target.
AnnotationMap::AnnotationMap(AnnotationMap&&) noexcept = default;
AnnotationMap& AnnotationMap::operator=(AnnotationMap&&) noexcept = default;
AnnotationMap::~AnnotationMap() = default;

AnnotationMap::AnnotationMap(std::unique_ptr<AnnotationRoot> tree) : root(std::move(tree)) {
  // Without a tree the map stays empty: hasId and hasName return false and getNode throws.
  if (!root) {
    return;
  }
  // Breadth first, assigning over earlier entries: a repeated index or name ends up with the
  // deepest node carrying it, and among equally deep ones the last in document order.
  std::queue<const AnnotationNode*> pending;
  // The walk starts at the root's children, so the root itself gets no entry.
  for (const auto& child : root->children) {
    pending.push(child.get());
  }
  while (!pending.empty()) {
    const AnnotationNode* node = pending.front();
    pending.pop();
    nodes.push_back(node);
    // If a group and its own child share a name, this keeps the child, whereas findNode on the
    // tree returns the group. The nodes list keeps both.
    nodesByName[node->name] = node;
    if (node->hasIndex) {
      nodesById[node->index] = node;
    }
    if (const auto* group = dynamic_cast<const AnnotationGroup*>(node)) {
      for (const auto& child : group->children) {
        pending.push(child.get());
      }
    }
  }
}

bool AnnotationMap::hasId(const int& id) const { return nodesById.count(id) != 0; }

bool AnnotationMap::hasName(const std::string& name) const { return nodesByName.count(name) != 0; }

const AnnotationNode* AnnotationMap::getNode(const int& id) const {
  const auto found = nodesById.find(id);
  if (found == nodesById.end()) {
    throw ERRORS.runtimeError("Could not find node with id '" + std::to_string(id) + "'");
  }
  return found->second;
}

const AnnotationNode* AnnotationMap::getNode(const std::string& name) const {
  const auto found = nodesByName.find(name);
  if (found == nodesByName.end()) {
    throw ERRORS.runtimeError("Could not find node with name '" + name + "'");
  }
  return found->second;
}

std::vector<const AnnotationNode*> AnnotationMap::getAllNodes() const { return nodes; }

}  // namespace vyr::algorithms::tagging
