/*
 * Builds annotation trees from the inside out: the arguments of a call are finished nodes, and
 * each call takes ownership of them and returns their new owner. The result of the outermost call
 * therefore owns the whole tree.
 */
#pragma once

#include <memory>
#include <string>
#include <utility>

#include <vyr/algorithms/tagging/AnnotationGroup.hpp>
#include <vyr/algorithms/tagging/AnnotationLeaf.hpp>
#include <vyr/algorithms/tagging/AnnotationRoot.hpp>

namespace vyr::test {

// Small tag trees written as nested calls: group("g", leaf("a", 1), leaf("b")).

inline std::unique_ptr<algorithms::tagging::AnnotationLeaf> leaf(std::string name) {
  auto node = std::make_unique<algorithms::tagging::AnnotationLeaf>();
  node->name = std::move(name);
  return node;
}

inline std::unique_ptr<algorithms::tagging::AnnotationLeaf> leaf(std::string name, int index) {
  auto node = leaf(std::move(name));
  node->hasIndex = true;
  node->index = index;
  return node;
}

template <typename... Children>
std::unique_ptr<algorithms::tagging::AnnotationGroup> group(std::string name,
                                                            Children... children) {
  // Children arrive by value and are moved in, in argument order. Their parent links are raw
  // pointers to the heap node, so they stay valid when the returned unique_ptr is moved into an
  // enclosing group.
  auto node = std::make_unique<algorithms::tagging::AnnotationGroup>();
  node->name = std::move(name);
  (node->children.push_back(std::move(children)), ...);
  for (const auto& child : node->children) {
    child->parent = node.get();
  }
  return node;
}

// Passes the same node through, so it can wrap a nested call, as in indexed(group("g", leaf("a")),
// 2).
template <typename Node>
std::unique_ptr<Node> indexed(std::unique_ptr<Node> node, int index) {
  node->hasIndex = true;
  node->index = index;
  return node;
}

// Unlike group(), this sets no parent link on the children.
template <typename... Children>
std::unique_ptr<algorithms::tagging::AnnotationRoot> tree(Children... children) {
  auto root = std::make_unique<algorithms::tagging::AnnotationRoot>();
  (root->children.push_back(std::move(children)), ...);
  return root;
}

}  // namespace vyr::test
